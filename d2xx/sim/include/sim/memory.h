#pragma once
// Sparse byte memory of a simulated device: pages are allocated on first write, so an address
// space of hundreds of megabytes (a flash or database class) costs only what is written.
// A memory bank holds several numbered spaces (endpoint classes of an ETP device, register
// targets of an RTT device) and can be saved to and loaded from a file.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class SparseMemory {
public:
    static constexpr uint32_t kPageSize = 4096;

    explicit SparseMemory(uint64_t size = 0x100000000ull, uint8_t fill = 0) : size_(size), fill_(fill) {}

    uint64_t size() const { return size_; }
    void setSize(uint64_t size) { size_ = size; }
    uint8_t fill() const { return fill_; }
    void setFill(uint8_t fill) { fill_ = fill; }
    // True when [address, address + length) lies inside the space.
    bool contains(uint64_t address, uint64_t length) const {
        return address + length <= size_ && address <= size_;
    }

    void read(uint32_t address, uint8_t *out, size_t length) const;
    std::vector<uint8_t> read(uint32_t address, size_t length) const;
    uint8_t at(uint32_t address) const;
    void write(uint32_t address, const uint8_t *data, size_t length);
    void write(uint32_t address, const std::vector<uint8_t> &data) {
        write(address, data.data(), data.size());
    }
    void clear() { pages_.clear(); }
    size_t pageCount() const { return pages_.size(); }

private:
    friend class MemoryBank;
    uint64_t size_;
    uint8_t fill_;
    std::map<uint32_t, std::vector<uint8_t>> pages_;  // page number -> kPageSize bytes
};

class MemoryBank {
public:
    // The space with this number; created (whole 32-bit range, fill 0) when missing.
    SparseMemory &space(uint32_t number);
    const SparseMemory *find(uint32_t number) const;
    bool has(uint32_t number) const { return spaces_.count(number) != 0; }
    void define(uint32_t number, uint64_t size, uint8_t fill = 0);
    void remove(uint32_t number) { spaces_.erase(number); }
    std::vector<uint32_t> numbers() const;
    void clearContents();

    // File form: magic "KXSIMMEM", format version 1 (LE32), then per written page: space (LE32),
    // page number (LE32), 4096 bytes. Pages that hold only the fill value are left out.
    void save(std::ostream &out) const;
    bool load(std::istream &in);  // contents only; false on a damaged or foreign file

    bool dirty() const { return dirty_; }
    void setDirty(bool d) { dirty_ = d; }

private:
    std::map<uint32_t, SparseMemory> spaces_;
    bool dirty_ = false;
};

}  // namespace sim
