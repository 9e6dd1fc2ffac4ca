/*
 * Records PCM samples into a WAV file as they arrive, and finds the samples in an existing one.
 * The constructor creates a temporary file with a header of zero sizes, Append collects whole
 * frames in a buffer, and Flush writes them behind the header. Seal then writes the real sizes and
 * renames the temporary over the destination. FEnded means no more samples are taken and FSealed
 * that the file is in place; the first without the second is the state after a failed Seal, which
 * Finish may try again.
 */
#include "platform/wav_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {

namespace {

// 65536 bytes hold about 0.37 seconds of 44100 Hz 16-bit stereo (176400 bytes per second), so
// small Append calls rarely reach the disk.
constexpr std::size_t kBufferBytes = 1 << 16;

// Low byte first, as RIFF wants: 0x1234 goes out as 34 12. Bits above the 16th are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::uint8_t> PcmWavHeader(const TWavFormat& format, std::uint32_t dataBytes) {
    const auto align = static_cast<std::uint32_t>(format.BlockAlign());
    std::vector<std::uint8_t> out;
    out.reserve(44);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples. kMaxDataBytes
    // is the largest count for which this sum still fits 32 bits.
    Put32(out, dataBytes + 36);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, static_cast<std::uint32_t>(format.channels));
    Put32(out, static_cast<std::uint32_t>(format.sampleRate));
    // Bytes per second: 44100 Hz in 4-byte frames gives 176400.
    Put32(out, static_cast<std::uint32_t>(format.sampleRate) * align);
    Put16(out, align);
    Put16(out, static_cast<std::uint32_t>(format.bitsPerSample));
    PutTag(out, "data");
    Put32(out, dataBytes);
    return out;
}

TWavFileInfo ReadWavFileInfo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EFOpenError("Unable to open " + path + ": " + ErrnoText(errno));
    const auto bad = [&path]() { return Exception(path + " is not a PCM WAV file"); };
    std::uint8_t riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw bad();
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    std::uint64_t at = 12;
    bool haveFormat = false;
    TWavFileInfo info;
    // A chunk needs 8 bytes for its tag and length. Chunks other than "fmt " and "data" are
    // stepped over by their length.
    while (at + 8 <= fileSize) {
        std::uint8_t head[8];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        const std::uint32_t size = Get32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            std::uint8_t fmt[16];
            // The first 16 bytes hold all that is needed here; a longer "fmt " chunk is accepted
            // and its rest ignored.
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) throw bad();
            const int tag = Get16(fmt);
            info.format.channels = Get16(fmt + 2);
            info.format.sampleRate = static_cast<int>(Get32(fmt + 4));
            info.format.bitsPerSample = Get16(fmt + 14);
            if (tag != 1 || info.format.channels < 1 || info.format.sampleRate < 1 ||
                (info.format.bitsPerSample != 8 && info.format.bitsPerSample != 16))
                throw bad();
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // Without the format the frame size below is unknown, so "data" must come after "fmt
            // ".
            if (!haveFormat) throw bad();
            info.dataOffset = at + 8;
            // The header may promise more than the file holds. With 1000 bytes promised, 801
            // present and 4-byte frames, the result is 800: first clipped, then cut to whole
            // frames.
            info.dataBytes = std::min<std::uint64_t>(size, fileSize - info.dataOffset);
            const auto align = static_cast<std::uint64_t>(info.format.BlockAlign());
            info.dataBytes -= info.dataBytes % align;
            return info;
        }
        at += 8 + size + (size & 1);
    }
    throw bad();
}

TWavRecordFile::TWavRecordFile(const std::string& path, const TWavFormat& format,
                               std::uint64_t maxDataBytes)
    : FPath(path), FFormat(format), FMaxDataBytes(std::min(maxDataBytes, kMaxDataBytes)) {
    if (path.empty()) throw EFCreateError("Unable to create a file without a name");
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 ||
        format.sampleRate < 1)
        throw EFCreateError("Unable to create " + path + ": unsupported sample format");
    // The limit is brought down to whole frames: for 4-byte frames 4294967259 becomes 4294967256.
    FMaxDataBytes -= FMaxDataBytes % static_cast<std::uint64_t>(format.BlockAlign());
    // The temporary lies in the destination's folder because rename cannot cross file systems.
    // mkostemp replaces the X's inside the string, which is then the real name.
    std::string pattern = FolderOf(path) + "/" + AtomicTemporaryPrefix(NameOf(path)) + "XXXXXX";
    FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (FFd < 0) throw EFCreateError("Unable to create " + path + ": " + ErrnoText(errno));
    FTemporary = pattern;
    // mkostemp makes the file 0600; a recording is an ordinary document.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(FFd, 0666 & ~mask);
    // This header only holds the place, so that samples start at byte 44; Seal overwrites it.
    const std::vector<std::uint8_t> header = PcmWavHeader(FFormat, 0);
    std::size_t done = 0;
    while (done < header.size()) {
        const ssize_t n = ::write(FFd, header.data() + done, header.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error is saved before close and unlink can change errno; a write of 0 bytes sets
            // none and counts as a full disk. The cleanup is done here because a constructor that
            // throws gets no destructor call.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(FFd);
            ::unlink(FTemporary.c_str());
            throw EFCreateError("Unable to create " + path + ": " + ErrnoText(error));
        }
        done += static_cast<std::size_t>(n);
    }
    FBuffer.reserve(kBufferBytes);
}

TWavRecordFile::~TWavRecordFile() {
    try {
        Finish();
    } catch (const std::exception&) {
        // The temporary stays on disk: it holds the samples, and a later recording of the
        // same name removes it.
    }
    // Still open only when Finish threw; Seal closes it on success.
    if (FFd >= 0) ::close(FFd);
}

// Input may be cut at any byte. With 4-byte frames, a call of 6 bytes moves 4 into FBuffer and
// leaves 2 in FPartial; the next 2 bytes complete that frame.
bool TWavRecordFile::Append(const void* bytes, std::size_t count) {
    if (FEnded) return false;
    const auto align = static_cast<std::size_t>(FFormat.BlockAlign());
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const std::size_t take = std::min(count, align - FPartial.size());
        FPartial.insert(FPartial.end(), p, p + take);
        p += take;
        count -= take;
        if (FPartial.size() < align) break;
        // DataBytes counts buffered frames too, so the limit holds before anything is written. The
        // frame that would pass it is dropped with the rest of the input.
        if (DataBytes() + align > FMaxDataBytes) {
            FReason = "The recording is too long for a WAV file (at most " +
                      std::to_string(FMaxDataBytes) + " bytes of samples)";
            FEnded = true;
            if (Flush()) Seal();  // a failed Flush sealed the file itself
            return false;
        }
        FBuffer.insert(FBuffer.end(), FPartial.begin(), FPartial.end());
        FPartial.clear();
        if (FBuffer.size() >= kBufferBytes && !Flush()) return false;
    }
    return true;
}

// Writes the whole buffer at explicit offsets, going on after short or interrupted writes.
// FWritten moves only at the end or on failure, so 44 + FWritten + done is the next free byte
// throughout.
bool TWavRecordFile::Flush() {
    std::size_t done = 0;
    while (done < FBuffer.size()) {
        const ssize_t n = ::pwrite(FFd, FBuffer.data() + done, FBuffer.size() - done,
                                   static_cast<off_t>(44 + FWritten + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // Keep the whole frames that reached the disk and cut off a torn one.
            const auto align = static_cast<std::uint64_t>(FFormat.BlockAlign());
            // If 10 bytes of 4-byte frames got through, 8 count and the 2 torn ones are cut off.
            // Clearing the buffer then makes DataBytes agree with the disk.
            FWritten += done - done % align;
            FBuffer.clear();
            ::ftruncate(FFd, static_cast<off_t>(44 + FWritten));
            FReason = "The recording stopped: " + ErrnoText(error);
            FEnded = true;
            // Seal may throw, so the reason and FEnded are set before it: later Append calls
            // return false and Finish goes straight to Seal.
            Seal();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    FWritten += done;
    FBuffer.clear();
    return true;
}

// The order matters: sizes first, then fsync, then rename, so the destination's name is not given
// to a file still lacking its sizes. Each failure throws with the descriptor open and FSealed
// false, which lets a later call repeat all steps.
void TWavRecordFile::Seal() {
    if (FSealed || FFd < 0) return;
    const std::vector<std::uint8_t> header =
        PcmWavHeader(FFormat, static_cast<std::uint32_t>(FWritten));
    const auto fail = [this](int error) {
        throw EFCreateError("Unable to create " + FPath + ": " + ErrnoText(error));
    };
    if (::pwrite(FFd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        fail(errno);
    // A disk that refuses to flush has lost samples already written: say so.
    if (::fsync(FFd) != 0) fail(errno);
    if (::rename(FTemporary.c_str(), FPath.c_str()) != 0) fail(errno);
    FSealed = true;
    ::close(FFd);
    // Keeps the destructor from closing the descriptor a second time.
    FFd = -1;
}

void TWavRecordFile::Finish() {
    if (FSealed) return;
    if (!FEnded) {
        // Set before Flush, so that a second Finish after a throw does not flush again. An
        // incomplete frame in FPartial is not written.
        FEnded = true;
        if (!FBuffer.empty() && !Flush()) return;  // Flush sealed the file already
    }
    Seal();
}

}  // namespace trovela
