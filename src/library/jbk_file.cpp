/*
 * Converts song rows to the bytes of a catalogue and back, entirely in memory. ReadJbk moves one
 * Reader over the file and gives every record a second Reader confined to that record's bytes, so
 * a damaged record cannot read into the next. WriteJbk builds each record in a buffer of its own
 * first, because the record's length goes in front of it. The fields have no names or tags in the
 * bytes: ReadRecord and WriteJbk must keep the same order.
 */
#include "library/jbk_file.h"

#include <cstring>
#include <limits>

namespace trovela {

namespace {

// A cursor over bytes it does not own, which must outlive it. `at_` must never pass `size_`, or
// the unsigned subtraction in left() would wrap; Int and Text therefore check before they move.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t left() const { return size_ - at_; }
    bool Int(std::int32_t& value) {
        if (left() < 4) return false;
        // Built by shifts, so the host's byte order does not matter: BD BC 00 00 gives 0xBCBD. The
        // memcpy then carries the bit pattern into the signed type.
        std::uint32_t u = static_cast<std::uint32_t>(data_[at_]) |
                          static_cast<std::uint32_t>(data_[at_ + 1]) << 8 |
                          static_cast<std::uint32_t>(data_[at_ + 2]) << 16 |
                          static_cast<std::uint32_t>(data_[at_ + 3]) << 24;
        std::memcpy(&value, &u, sizeof value);
        at_ += 4;
        return true;
    }
    bool Text(std::string& text) {
        std::int32_t length = 0;
        // The length is compared with what remains after its own 4 bytes. Zero is valid and gives
        // an empty text.
        if (!Int(length) || length < 0 || static_cast<std::size_t>(length) > left()) return false;
        text.assign(reinterpret_cast<const char*>(data_ + at_), static_cast<std::size_t>(length));
        at_ += static_cast<std::size_t>(length);
        return true;
    }
    const std::uint8_t* here() const { return data_ + at_; }
    // Unchecked: the caller must first have compared `count` with left(), as ReadJbk does.
    void Skip(std::size_t count) { at_ += count; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The mirror of Reader::Int, lowest byte first; each cast keeps only the low 8 bits.
void PutInt(std::vector<std::uint8_t>& out, std::int32_t value) {
    std::uint32_t u;
    std::memcpy(&u, &value, sizeof u);
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u >> 16));
    out.push_back(static_cast<std::uint8_t>(u >> 24));
}

// The length counts bytes and no terminator follows, so "abc" takes 4 + 3 = 7 bytes.
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
    PutInt(out, static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the fields of one record (its length already taken off).
bool ReadRecord(Reader& record, bool oldVariant, std::size_t rowNumber, SongRow& row) {
    std::int32_t count = 0;
    if (!record.Text(row.caption) || !record.Int(count) || count < 0) return false;
    // Every column takes at least its 4-byte length: a count beyond that is damage.
    if (static_cast<std::size_t>(count) > record.left() / 4) return false;
    // The row number goes in before the stored columns, so these land at the same indexes as in a
    // newer file; row 0 gets "1".
    if (oldVariant) row.columns.push_back(std::to_string(rowNumber + 1));
    for (std::int32_t i = 0; i < count; ++i) {
        std::string value;
        if (!record.Text(value)) return false;
        row.columns.push_back(std::move(value));
    }
    std::int32_t kind = 0, memberKind = 0, size = 0, picture = 0, position = 0;
    // The || operators evaluate from left to right and stop at the first failure, so this chain is
    // also the order of the fields in the file.
    if (!record.Text(row.entry.Path) || !record.Text(row.entry.MemberName) || !record.Int(kind) ||
        !record.Int(memberKind) || !record.Int(size) || !record.Int(picture) ||
        !record.Int(position))
        return false;
    row.entry.Kind = static_cast<std::uint8_t>(kind & 0xFF);
    row.entry.MemberKind = static_cast<std::uint8_t>(memberKind & 0xFF);
    row.entry.Size = size;
    row.entry.Position = position;
    row.picture = picture;
    return true;
}

}  // namespace

JbkReadResult ReadJbk(std::span<const std::uint8_t> bytes) {
    JbkReadResult result;
    Reader file(bytes.data(), bytes.size());
    std::int32_t magic = 0;
    if (!file.Int(magic) || (magic != kJbkMagic && magic != kJbkOldMagic)) {
        result.status = JbkReadResult::BadMagic;
        result.detail = "not a catalogue file";
        return result;
    }
    std::int32_t count = 0;
    std::int32_t version = 0;
    // The version is read to get past it but not compared with kJbkVersion.
    if (!file.Int(count) || !file.Int(version) || count < 0) {
        result.status = JbkReadResult::ReadError;
        result.detail = "the header is cut short or damaged";
        return result;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t length = 0;
        if (!file.Int(length) || length < 0 || static_cast<std::size_t>(length) > file.left()) {
            result.status = JbkReadResult::ReadError;
            result.detail = "record " + std::to_string(i + 1) + " is cut short";
            return result;
        }
        Reader record(file.here(), static_cast<std::size_t>(length));
        // The file moves on by the stated length before the record is parsed, so bytes that
        // ReadRecord leaves unread do not shift the next record.
        file.Skip(static_cast<std::size_t>(length));
        SongRow row;
        // A failed record's half-filled row is dropped; the rows before it stay in the result.
        if (!ReadRecord(record, magic == kJbkOldMagic, result.rows.size(), row)) {
            result.status = JbkReadResult::ReadError;
            result.detail = "record " + std::to_string(i + 1) + " is damaged";
            return result;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::vector<std::uint8_t> WriteJbk(std::span<const SongRow> rows) {
    std::vector<std::uint8_t> out;
    PutInt(out, kJbkMagic);
    PutInt(out, static_cast<std::int32_t>(rows.size()));
    PutInt(out, kJbkVersion);
    std::vector<std::uint8_t> record;
    for (const SongRow& row : rows) {
        // Empties the buffer for this row; without it each record would also contain the ones
        // before it.
        record.clear();
        PutText(record, row.caption);
        PutInt(record, static_cast<std::int32_t>(row.columns.size()));
        for (const std::string& value : row.columns) PutText(record, value);
        PutText(record, row.entry.Path);
        PutText(record, row.entry.MemberName);
        PutInt(record, row.entry.Kind);
        PutInt(record, row.entry.MemberKind);
        PutInt(record, row.entry.Size);
        PutInt(record, row.picture);
        PutInt(record, row.entry.Position);
        for (int i = 0; i < 4; ++i) PutInt(record, 0);  // reserved
        // The length leaves out its own 4 bytes, as ReadJbk expects. A row with empty texts and no
        // columns gives 52: 8 for caption and column count, 8 for the two entry texts, 20 for five
        // integers, 16 reserved.
        PutInt(out, static_cast<std::int32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

}  // namespace trovela
