#pragma once

// Tests of the sequencer run against the capture device, which records every message the
// ports send (with the step it went out in, as the capture's mark).

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"

namespace trovela::test {

// A short message as (status, data 1, data 2).
struct Msg {
    std::uint8_t status;
    std::uint8_t d1;
    std::uint8_t d2 = 0;
    bool operator==(const Msg&) const = default;
};

inline void PrintTo(const Msg& m, std::ostream* os) {
    *os << std::hex << "{" << int{m.status} << " " << int{m.d1} << " " << int{m.d2} << "}"
        << std::dec;
}

class CaptureTest : public testing::Test {
  protected:
    void SetUp() override {
        service.UseCaptureDevice(true);
        capture().Clear();
    }
    void TearDown() override { service.UseCaptureDevice(false); }

    TMidiCapture& capture() { return service.Capture(); }

    std::vector<TCapturedMessage> All() { return capture().Messages(); }

    // The short messages sent, optionally only those of one mark (step).
    std::vector<Msg> Shorts(std::int64_t mark = -1) {
        std::vector<Msg> out;
        for (const TCapturedMessage& m : capture().Messages()) {
            if (m.kind != TCapturedMessage::Kind::Short) continue;
            if (mark >= 0 && m.mark != mark) continue;
            out.push_back({m.Status(), m.Data1(), m.Data2()});
        }
        return out;
    }

    // Short messages whose status is in [low, high].
    std::vector<Msg> ShortsOf(std::uint8_t low, std::uint8_t high) {
        std::vector<Msg> out;
        for (const Msg& m : Shorts())
            if (m.status >= low && m.status <= high) out.push_back(m);
        return out;
    }

    int CountKind(TCapturedMessage::Kind kind) {
        int n = 0;
        for (const TCapturedMessage& m : capture().Messages()) n += m.kind == kind;
        return n;
    }

    TMidiDeviceService& service = TMidiDeviceService::Instance();
};

}  // namespace trovela::test
