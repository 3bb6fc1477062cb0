/* Linked into a second build of the kernel's gpio-event-mon: before its main
 * runs, standard output becomes line-buffered, so each report reaches a
 * reader on a pipe as soon as it is printed, as linewatch's do, instead of
 * in blocks of 4 KiB. Nothing of the tool's own source changes. */
#include <stdio.h>

__attribute__((constructor)) static void lineBufferedStdout(void) {
    setvbuf(stdout, NULL, _IOLBF, 0);
}
