// Intrusive circular doubly linked list: elements derive from ListNode, and
// a list is a ListNode used as head (empty when linked to itself).
#pragma once

#include <cstddef>
#include <cstdint>

class ListNode {
public:
    ListNode() : prev(this), next(this) {}
    // Unlinks the node; a head leaves its elements linked among themselves,
    // so owners call ListDeleteAll first.
    virtual ~ListNode();
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    ListNode* prev;
    ListNode* next;
};

// Links `node` before `position` (before the head: at the end); returns node.
ListNode* ListInsertBefore(ListNode* position, ListNode* node);
// Joins the node's neighbours, links it to itself, returns the node that followed it.
ListNode* ListUnlink(ListNode* node);
// Unlinks and deletes every element through its own destructor.
void ListDeleteAll(ListNode* head);
size_t ListCount(const ListNode* head);
// Exchanges the places of two nodes of one list.
void ListSwap(ListNode* a, ListNode* b);

// Owner of one heap byte block.
class OwnedBuffer {
public:
    OwnedBuffer() = default;
    ~OwnedBuffer();
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;

    // Frees the old block and allocates n bytes (null when that fails).
    uint8_t* Allocate(size_t n);
    void Free();

    uint8_t* data = nullptr;
};
