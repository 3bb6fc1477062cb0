/*
 * Looks a function up by name in an ELF image already in memory, without the dynamic loader. The
 * program headers give the load bias and the dynamic section, whose entries lead to the string,
 * symbol and hash tables. An image that lacks one of these yields 0, so a result must be tested
 * before it is called.
 */
#include "vdso_function.hpp"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <cstring>

namespace linewatch {
namespace {

// The ELF types of this process's class (ElfW: the C library's choice of
// Elf32_ or Elf64_).
using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using Dynamic = ElfW(Dyn);
using Symbol = ElfW(Sym);
constexpr unsigned char elfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

}  // namespace

std::uintptr_t findVdsoFunction(const void* image, std::string_view name) {
    if (image == nullptr) return 0;
    const auto* bytes = static_cast<const unsigned char*>(image);
    const auto* header = static_cast<const Header*>(image);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != elfClass) return 0;

    // Addresses in the image are relative to its first loaded segment.
    std::uintptr_t bias = 0;
    bool loaded = false;
    const Dynamic* dynamic = nullptr;
    for (std::size_t i = 0; i < header->e_phnum; ++i) {
        const auto* segment =
            reinterpret_cast<const ProgramHeader*>(bytes + header->e_phoff + i * header->e_phentsize);
        if (segment->p_type == PT_LOAD && !loaded) {
            // What turns a link-time address into a mapped one: an image at 0x7000 whose first
            // segment has offset 0 and address 0x1000 gets 0x6000, so symbol value 0x1800 lies at
            // 0x7800.
            bias = reinterpret_cast<std::uintptr_t>(bytes) + segment->p_offset - segment->p_vaddr;
            loaded = true;
        } else if (segment->p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const Dynamic*>(bytes + segment->p_offset);
        }
    }
    if (!loaded || dynamic == nullptr) return 0;

    const char* strings = nullptr;
    const Symbol* symbols = nullptr;
    const Elf32_Word* hash = nullptr;
    for (const Dynamic* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        // Computed for each entry, but an address only for the tags tested below.
        const std::uintptr_t at = bias + entry->d_un.d_ptr;
        if (entry->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(at);
        if (entry->d_tag == DT_SYMTAB) symbols = reinterpret_cast<const Symbol*>(at);
        if (entry->d_tag == DT_HASH) hash = reinterpret_cast<const Elf32_Word*>(at);
    }
    // The SysV hash table's second word counts the symbols; every vDSO of
    // the kernels this program runs on has one.
    if (strings == nullptr || symbols == nullptr || hash == nullptr) return 0;
    for (Elf32_Word i = 0; i < hash[1]; ++i) {
        const Symbol& symbol = symbols[i];
        // The low four bits of st_info are the symbol's type; an undefined symbol has no address
        // in this image.
        if ((symbol.st_info & 0xf) != STT_FUNC || symbol.st_shndx == SHN_UNDEF) continue;
        if (std::string_view(strings + symbol.st_name) == name) return bias + symbol.st_value;
    }
    return 0;
}

std::uintptr_t findVdsoClock(const void* image, VdsoClockNames names) {
    if (names.clock.empty()) return 0;
    // A missing companion makes the clock count as absent, even where the image exports it.
    if (!names.requiredBeside.empty() && findVdsoFunction(image, names.requiredBeside) == 0) return 0;
    return findVdsoFunction(image, names.clock);
}

const void* processVdso() {
    // getauxval gives 0 for an absent entry, which findVdsoFunction then receives as a null image.
    return reinterpret_cast<const void*>(::getauxval(AT_SYSINFO_EHDR));
}

}  // namespace linewatch
