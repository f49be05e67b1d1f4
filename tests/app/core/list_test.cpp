/*
 * Checks a circular doubly linked list and a buffer that owns one block of memory. The list's head
 * is itself a node: an empty list is a head linked to itself, and a walk ends when it is back at
 * the head. Nodes unlink themselves when destroyed, so the tests can use nodes on the stack as
 * well as nodes that the list deletes.
 */
#include "core/base/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item : ListNode {
    explicit Item(int v, int* deaths = nullptr) : value(v), deaths(deaths) {}
    // Adds one to the counter, if there is one, so a test can see that deleting through ListNode
    // reaches this destructor.
    ~Item() override {
        if (deaths) ++*deaths;
    }
    int value;
    int* deaths;
};

// Walks the list both ways and checks that the two walks agree.
std::vector<int> Values(ListNode& head) {
    std::vector<int> forward, backward;
    for (ListNode* p = head.next; p != &head; p = p->next) forward.push_back(static_cast<Item*>(p)->value);
    // Each value goes in at the front, which turns the backward walk into forward order. A wrong
    // prev link then shows up as a difference between the two vectors.
    for (ListNode* p = head.prev; p != &head; p = p->prev) backward.insert(backward.begin(), static_cast<Item*>(p)->value);
    EXPECT_EQ(forward, backward);
    return forward;
}

TEST(List, InsertCountAndUnlink) {
    ListNode head;
    EXPECT_EQ(ListCount(&head), 0u);
    Item a(1), b(2);
    ListInsertBefore(&head, &a);
    ListInsertBefore(&head, &b);
    EXPECT_EQ(ListCount(&head), 2u);
    EXPECT_EQ(Values(head), (std::vector<int>{1, 2}));
    // Returns the node that followed. The removed node is linked to itself, so unlinking it again
    // does no harm.
    EXPECT_EQ(ListUnlink(&a), &b);
    EXPECT_EQ(a.next, &a);
    EXPECT_EQ(a.prev, &a);
    EXPECT_EQ(ListUnlink(&a), &a);   // alone: returns itself
    EXPECT_EQ(Values(head), (std::vector<int>{2}));
    ListUnlink(&b);
}

TEST(List, SwapNeighboursAndDistantNodes) {
    // The numbers are positions in a list of 0 to 4. Neighbours are a case of their own, because
    // each node is then the other's next or prev and a plain exchange of links would make a node
    // point to itself.
    struct Case {
        int a, b;
        std::vector<int> expected;
    } cases[] = {
        {1, 2, {0, 2, 1, 3, 4}},   // b right after a
        {2, 1, {0, 2, 1, 3, 4}},   // a right after b
        {1, 3, {0, 3, 2, 1, 4}},   // far apart
        {0, 4, {4, 1, 2, 3, 0}},   // first and last
        {2, 2, {0, 1, 2, 3, 4}},   // itself
    };
    for (const Case& c : cases) {
        ListNode head;
        std::vector<Item*> items;
        // ListInsertBefore returns the node it was given. Inserting before the head appends, so
        // position i holds value i.
        for (int i = 0; i < 5; ++i) items.push_back(static_cast<Item*>(ListInsertBefore(&head, new Item(i))));
        ListSwap(items[c.a], items[c.b]);
        EXPECT_EQ(Values(head), c.expected) << c.a << "," << c.b;
        ListDeleteAll(&head);
    }
}

TEST(List, DeleteAllRunsEachDestructorAndEmptiesTheHead) {
    ListNode head;
    int deaths = 0;
    for (int i = 0; i < 4; ++i) ListInsertBefore(&head, new Item(i, &deaths));
    ListDeleteAll(&head);
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(ListCount(&head), 0u);
    // The head is not deleted, only linked to itself again, and can be used for a new list.
    EXPECT_EQ(head.next, &head);
}

TEST(List, DestroyedNodeLeavesItsList) {
    ListNode head;
    Item a(1);
    {
        // This node dies at the end of the block while it is still in the list. Its destructor has
        // to join a and the head, or the walk below would go through freed stack memory.
        Item b(2);
        ListInsertBefore(&head, &a);
        ListInsertBefore(&head, &b);
    }
    EXPECT_EQ(Values(head), (std::vector<int>{1}));
    ListUnlink(&a);
}

TEST(OwnedBuffer, AllocateTwiceKeepsOnlyTheSecondBlock) {
    OwnedBuffer buffer;
    uint8_t* first = buffer.Allocate(16);
    ASSERT_NE(first, nullptr);
    // Writing the last byte of the block lets a sanitizer notice an allocation that is too small.
    first[15] = 1;
    uint8_t* second = buffer.Allocate(32);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(buffer.data, second);
    second[31] = 2;   // the sanitizers catch a wrong size or a leak of the first
    buffer.Free();
    EXPECT_EQ(buffer.data, nullptr);
}

}  // namespace
