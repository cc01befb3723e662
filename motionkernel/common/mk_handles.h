#pragma once
// The library's list of interpolator handles.
//
// Every interpolator handle record starts with a HandleListNode (first member), so a
// handle pointer and its node pointer are the same address. The list is circular and
// doubly linked around a sentinel head that the frame creates on first need; new handles
// are appended at the tail (before the head). At unload the frame unlinks every handle
// that is still in the list and calls its `release` routine, which frees the handle's
// devices, its buffers and the record itself.
#include <cstdint>

struct HandleListNode {
  HandleListNode* next;
  HandleListNode* prev;
  void (*release)(HandleListNode* node);  // frees everything the handle owns and the record
};

// Sentinel head of the list; created (both links pointing at itself) when `create` is true
// and no list exists yet. Returns null only when no list exists and `create` is false, or
// when the head cannot be allocated.
HandleListNode* library_handle_list(bool create);

// Appends `node` at the tail. Returns false when the head cannot be created.
bool library_handle_list_append(HandleListNode* node);

// Removes `node` from the list (its links are cleared). A node that is not linked is left alone.
void library_handle_list_unlink(HandleListNode* node);

// True when `node` is one of the handles in the list (walks the list).
bool library_handle_list_contains(const HandleListNode* node);

// Number of handles in the list.
uint64_t library_handle_list_count();
