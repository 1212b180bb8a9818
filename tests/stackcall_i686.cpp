// 32-bit x86: a thunk that aligns the stack to 16, lowers it by a pad,
// pushes the six arguments and calls. It returns the stack pointer's
// residue mod 16 at the call, or -1 when the stdcall entry did not pop
// exactly its 24 bytes.
#include "stackcall.h"

extern "C" int CallEntryPadded(BrantlecoveEntry entry, HostSlot msg, HostCallback cb, int pad);

asm(".text\n"
    ".globl _CallEntryPadded\n"
    "_CallEntryPadded:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl %esp, %esi\n"
    "  andl $-16, %esp\n"
    "  subl 20(%ebp), %esp\n"
    "  xorl %eax, %eax\n"
    "  pushl 16(%ebp)\n"  // the callback, sixth
    "  pushl %eax\n"
    "  pushl %eax\n"
    "  pushl %eax\n"
    "  pushl %eax\n"
    "  pushl 12(%ebp)\n"  // the message, first
    "  movl %esp, %edi\n"
    "  leal 24(%esp), %ebx\n"
    "  call *8(%ebp)\n"
    "  movl %edi, %eax\n"
    "  andl $15, %eax\n"
    "  cmpl %ebx, %esp\n"
    "  je 1f\n"
    "  movl $-1, %eax\n"
    "1:\n"
    "  movl %esi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

std::vector<int> StackResiduesToTry() { return {0, 4, 8, 12}; }

bool CallEntryOnStack(BrantlecoveEntry entry, HostSlot msg, HostCallback cb, int residue) {
  // After the 24 bytes of arguments the pointer sits at -(pad + 24) mod 16.
  int pad = (8 - residue) & 15;
  return CallEntryPadded(entry, msg, cb, pad) == residue;
}
