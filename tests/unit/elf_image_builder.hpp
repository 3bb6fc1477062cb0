// Small ELF images of this process's class, laid out as the kernel maps a
// vDSO (one loaded segment from the file's start, a dynamic segment, a
// symbol table with its string table and hash table), for looking up
// functions in images that no kernel at hand maps.
#pragma once

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace linewatch::testing {

struct ElfSymbol {
    std::string name;
    unsigned char type = STT_FUNC;
    bool defined = true;
    bool nameBlanked = false;  // st_name 0, as 32-bit ARM kernels blank a function
};

struct ElfImageLayout {
    std::vector<ElfSymbol> symbols;
    bool sysvHash = true;   // DT_HASH, which counts the symbols
    bool gnuHash = false;   // DT_GNU_HASH
    std::uintptr_t addressShift = 0;  // the loaded segment's address less its offset
};

class ElfImage {
public:
    explicit ElfImage(const ElfImageLayout& layout);

    const void* data() const { return words_.data(); }
    // Where the symbol's function is in the image as it lies in memory.
    std::uintptr_t addressOf(std::size_t symbol) const {
        return reinterpret_cast<std::uintptr_t>(words_.data()) + codeOffset + symbol * 16;
    }

private:
    static constexpr std::size_t codeOffset = 0x800;
    std::vector<std::uint64_t> words_;  // 8-byte aligned, as an image is
};

inline ElfImage::ElfImage(const ElfImageLayout& layout) {
    using Header = ElfW(Ehdr);
    using ProgramHeader = ElfW(Phdr);
    using Dynamic = ElfW(Dyn);
    using Symbol = ElfW(Sym);
    const std::size_t count = layout.symbols.size() + 1;  // with the null symbol

    std::string strings(1, '\0');
    std::vector<Symbol> symbols(count);
    for (std::size_t i = 0; i < layout.symbols.size(); ++i) {
        const ElfSymbol& wanted = layout.symbols[i];
        Symbol& symbol = symbols[i + 1];
        symbol.st_name = wanted.nameBlanked ? 0 : static_cast<ElfW(Word)>(strings.size());
        strings += wanted.name;
        strings += '\0';
        symbol.st_info = static_cast<unsigned char>((STB_GLOBAL << 4) | wanted.type);
        symbol.st_shndx = wanted.defined ? 1 : SHN_UNDEF;
        symbol.st_value = static_cast<ElfW(Addr)>(codeOffset + i * 16 + layout.addressShift);
        symbol.st_size = 16;
    }
    std::vector<Elf32_Word> hash = {1, static_cast<Elf32_Word>(count), 0};
    hash.resize(3 + count, 0);
    const std::vector<Elf32_Word> gnuHash = {1, 1, 1, 0, 0, 0, 0, 0};

    const std::size_t phoff = sizeof(Header);
    const std::size_t dynamicOffset = phoff + 2 * sizeof(ProgramHeader);
    const std::size_t hashOffset = dynamicOffset + 6 * sizeof(Dynamic);
    const std::size_t gnuHashOffset = hashOffset + hash.size() * sizeof(Elf32_Word);
    const std::size_t symbolsOffset = (gnuHashOffset + gnuHash.size() * sizeof(Elf32_Word) + 7) / 8 * 8;
    const std::size_t stringsOffset = symbolsOffset + count * sizeof(Symbol);
    const std::size_t size = codeOffset + count * 16;
    words_.assign((size + 7) / 8, 0);
    auto* const bytes = reinterpret_cast<unsigned char*>(words_.data());
    const auto address = [&](std::size_t offset) { return static_cast<ElfW(Addr)>(offset + layout.addressShift); };

    Header header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_phoff = phoff;
    header.e_ehsize = sizeof(Header);
    header.e_phentsize = sizeof(ProgramHeader);
    header.e_phnum = 2;
    std::memcpy(bytes, &header, sizeof header);

    ProgramHeader segments[2]{};
    segments[0].p_type = PT_LOAD;
    segments[0].p_offset = 0;
    segments[0].p_vaddr = address(0);
    segments[0].p_filesz = segments[0].p_memsz = size;
    segments[1].p_type = PT_DYNAMIC;
    segments[1].p_offset = dynamicOffset;
    segments[1].p_vaddr = address(dynamicOffset);
    segments[1].p_filesz = segments[1].p_memsz = 6 * sizeof(Dynamic);
    std::memcpy(bytes + phoff, segments, sizeof segments);

    std::vector<Dynamic> dynamic;
    const auto entry = [&](decltype(Dynamic::d_tag) tag, std::size_t offset) {
        Dynamic d{};
        d.d_tag = tag;
        d.d_un.d_ptr = address(offset);
        dynamic.push_back(d);
    };
    if (layout.sysvHash) entry(DT_HASH, hashOffset);
    if (layout.gnuHash) entry(DT_GNU_HASH, gnuHashOffset);
    entry(DT_STRTAB, stringsOffset);
    entry(DT_SYMTAB, symbolsOffset);
    dynamic.push_back(Dynamic{});  // DT_NULL
    std::memcpy(bytes + dynamicOffset, dynamic.data(), dynamic.size() * sizeof(Dynamic));
    std::memcpy(bytes + hashOffset, hash.data(), hash.size() * sizeof(Elf32_Word));
    std::memcpy(bytes + gnuHashOffset, gnuHash.data(), gnuHash.size() * sizeof(Elf32_Word));
    std::memcpy(bytes + symbolsOffset, symbols.data(), symbols.size() * sizeof(Symbol));
    std::memcpy(bytes + stringsOffset, strings.data(), strings.size());
}

}  // namespace linewatch::testing
