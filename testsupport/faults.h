// Shared by the two back ends: whether the library's call of op, now
// being made, is the one to fail. Counts the call.
#ifndef BRANTLECOVE_FAULTS_H
#define BRANTLECOVE_FAULTS_H

#include "libtest.h"

bool LibraryCallFails(LibMemOp op);
// The memory manager itself refused the library's call of op just counted.
void NoteLibraryCallRefused(LibMemOp op);
// The library's allocation or resize of op gave handle, asked for size.
void NoteLibraryBlockCall(LibMemOp op, XPHandle handle, int32_t size);

#endif
