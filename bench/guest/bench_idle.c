/*
 * bench-idle: a process that does nothing but wait until it is killed, for
 * the counting windows without a program (bench/guest/count.sh). It is
 * started and stopped as a program is, so that what that costs the board
 * (the exec, the helper's and the shell's share) cancels in a program's
 * figures, and none of a C library's start-up is among them: it has no C
 * library, only its entry point and one system call that waits for a
 * signal (ppoll of no descriptors, without a timeout), made again should
 * it ever return.
 */
#include <asm/unistd.h>

#define TEXT(x) #x
#define NUMBER(x) TEXT(x)

#if defined(__aarch64__)
__asm__(".text\n"
        ".global _start\n"
        "_start:\n\t"
        "mov x0, #0\n\t"
        "mov x1, #0\n\t"
        "mov x2, #0\n\t"
        "mov x3, #0\n\t"
        "mov x8, #" NUMBER(__NR_ppoll) "\n\t"
        "svc #0\n\t"
        "b _start\n");
#elif defined(__arm__)
__asm__(".text\n"
        ".arm\n"
        ".global _start\n"
        "_start:\n\t"
        "mov r0, #0\n\t"
        "mov r1, #0\n\t"
        "mov r2, #0\n\t"
        "mov r3, #0\n\t"
        "ldr r7, =" NUMBER(__NR_ppoll) "\n\t"
        "svc #0\n\t"
        "b _start\n\t"
        ".ltorg\n");
#else
#error "bench-idle: no entry point for this architecture"
#endif
