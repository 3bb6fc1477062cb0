/*
 * instruction_count: a TCG plugin for qemu-system-arm and qemu-system-aarch64
 * (QEMU 7.2's plugin interface, version 1) that counts the instructions the
 * one emulated CPU executes, in user space and in the kernel apart, and
 * writes the running totals at each marker instruction the guest executes.
 *
 *   -plugin instruction_count.so,split=ADDRESS,out=FILE
 *
 * split: the first virtual address of the kernel (0xbf000000 for the 32-bit
 *        armmp kernel, where its modules lie below its own code at
 *        0xc0000000; 0xffff000000000000 for arm64); code below it is user
 *        space. A translation block never straddles it. (Before the MMU is
 *        on, the 32-bit kernel's decompressor runs at low addresses and
 *        counts as user space.)
 * out:   the file that gets "mark <n> user <U> kernel <K>" for the n-th
 *        marker (from 1), flushed at once, and "end user <U> kernel <K>"
 *        when QEMU exits.
 *
 * Counting is inline: each translation block adds its number of
 * instructions to one of two counters when it is entered, so a block that
 * an exception leaves early (a page fault, an I/O access that QEMU's
 * -icount replays) counts whole, as QEMU sees it. The marker is one
 * encoding no compiler emits, executed by bench-probe's mark command in
 * user space: A32 "orr r11, r11, r11" (0xe18bb00b) on arm, A64
 * "orr x11, x11, x11" (0xaa0b016b) on aarch64. Its block is counted on
 * entry, so the totals at a marker include the rest of that block: the
 * same few instructions at every marker, which cancel in differences.
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

static uint64_t user_count;
static uint64_t kernel_count;
static uint64_t split;
static uint64_t marks;
static FILE *out;
static uint8_t marker[4];

static void on_marker(unsigned int vcpu_index, void *userdata)
{
    (void)vcpu_index;
    (void)userdata;
    fprintf(out, "mark %" PRIu64 " user %" PRIu64 " kernel %" PRIu64 "\n", ++marks, user_count, kernel_count);
    fflush(out);
}

static void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t count = qemu_plugin_tb_n_insns(tb);
    const int user = qemu_plugin_tb_vaddr(tb) < split;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, user ? &user_count : &kernel_count,
                                             count);
    if (!user) return;
    for (size_t i = 0; i < count; ++i) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        if (qemu_plugin_insn_size(insn) == sizeof marker &&
            memcmp(qemu_plugin_insn_data(insn), marker, sizeof marker) == 0) {
            qemu_plugin_register_vcpu_insn_exec_cb(insn, on_marker, QEMU_PLUGIN_CB_NO_REGS, NULL);
        }
    }
}

static void at_exit(qemu_plugin_id_t id, void *userdata)
{
    (void)id;
    (void)userdata;
    fprintf(out, "end user %" PRIu64 " kernel %" PRIu64 "\n", user_count, kernel_count);
    fclose(out);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    const char *path = NULL;
    int have_split = 0;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "split=", 6) == 0) {
            char *end;
            split = strtoull(argv[i] + 6, &end, 0);
            have_split = *end == '\0' && end != argv[i] + 6;
        } else if (strncmp(argv[i], "out=", 4) == 0) {
            path = argv[i] + 4;
        } else {
            fprintf(stderr, "instruction_count: unknown argument %s\n", argv[i]);
            return 1;
        }
    }
    /* Little-endian instruction bytes, as qemu_plugin_insn_data gives them. */
    static const uint8_t a32[4] = {0x0b, 0xb0, 0x8b, 0xe1}, a64[4] = {0x6b, 0x01, 0x0b, 0xaa};
    if (strcmp(info->target_name, "arm") == 0) {
        memcpy(marker, a32, sizeof marker);
    } else if (strcmp(info->target_name, "aarch64") == 0) {
        memcpy(marker, a64, sizeof marker);
    } else {
        fprintf(stderr, "instruction_count: no marker for %s\n", info->target_name);
        return 1;
    }
    if (!have_split || path == NULL) {
        fprintf(stderr, "instruction_count: give split=ADDRESS and out=FILE\n");
        return 1;
    }
    if (!info->system_emulation || info->system.smp_vcpus != 1) {
        fprintf(stderr, "instruction_count: counts one emulated CPU of a system (-smp 1)\n");
        return 1;
    }
    out = fopen(path, "w");
    if (out == NULL) {
        perror(path);
        return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
