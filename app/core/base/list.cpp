/*
 * Links and unlinks nodes of circular lists and owns raw byte blocks. Since a free node points to
 * itself, unlinking needs no null checks and may be repeated, which the node destructor relies on.
 */
#include "core/base/list.h"

#include <cstdlib>

ListNode::~ListNode() { ListUnlink(this); }

// The node must be free: its old neighbours are not updated.
ListNode* ListInsertBefore(ListNode* position, ListNode* node) {
    node->prev = position->prev;
    node->next = position;
    position->prev->next = node;
    position->prev = node;
    return node;
}

ListNode* ListUnlink(ListNode* node) {
    ListNode* following = node->next;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node;
    node->next = node;
    return following;
}

void ListDeleteAll(ListNode* head) {
    while (head->next != head) {
        ListNode* first = head->next;
        ListUnlink(first);
        delete first;
    }
}

size_t ListCount(const ListNode* head) {
    size_t n = 0;
    for (const ListNode* p = head->next; p != head; p = p->next) ++n;
    return n;
}

void ListSwap(ListNode* a, ListNode* b) {
    if (a == b) return;
    if (a->next == b) {
        // P, a, b, Z -> P, b, a, Z
        ListUnlink(b);
        ListInsertBefore(a, b);
    } else if (b->next == a) {
        ListUnlink(a);
        ListInsertBefore(b, a);
    } else {
        // The follower of a marks its old place and must be read before a is unlinked. It cannot
        // be b, as neighbours were handled above.
        ListNode* n = a->next;
        ListUnlink(a);
        ListInsertBefore(b, a);
        ListUnlink(b);
        ListInsertBefore(n, b);
    }
}

OwnedBuffer::~OwnedBuffer() { Free(); }

uint8_t* OwnedBuffer::Allocate(size_t n) {
    Free();
    // Zero bytes still allocate one, so null means failure.
    data = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    return data;
}

void OwnedBuffer::Free() {
    std::free(data);
    data = nullptr;
}
