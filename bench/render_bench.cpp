// The time of interpreting one packet, for the packets that an instrument sends most, beside a
// plain memset of the back buffer as the yardstick. ProcPacket converts the records in place,
// so every iteration starts from a fresh copy of the packet; BM_ItemCopy times that copy alone.
// The counter allocs_per_packet counts the heap allocations made while the packets are drawn.
// BM_ProcPacket_TextWorst draws the costliest packet of tools/streams/text_worst.stream.

#include "cg/cg.h"
#include "link/chunked_stream.h"
#include "link/formats.h"
#include "link/packet_queue.h"
#include "link/record_writer.h"
#include "render/renderer.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

namespace {

std::atomic<long> allocations{0};

} // namespace

// The replacement pair allocates with malloc and frees with free; GCC cannot see that they
// belong together once the calls are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

class NullHost : public pondrel::RenderHost {
public:
    void SendToInstrument(const pondrel::OutgoingMessage&) override {}
    void RestartTimeout() override {}
    void StartKeepAlive() override {}
    void FitClientToScreen(int, int) override {}
    void ShowBackBuffer(const pondrel::Surface& screen) override {
        benchmark::DoNotOptimize(screen.Row(0));
    }
};

using pondrel::QueuedItem;
using pondrel::RecordWriter;

// Draws the packet once per iteration from a fresh copy. The renderer is set up for a 480 x 240
// colour screen first, as after a SetupRec, unless setup gives the packets to draw first.
void RunItem(benchmark::State& state, const pondrel::PacketItem& original, double paintedPerPacket,
             const std::vector<pondrel::PacketItem>& setup = {}) {
    NullHost host;
    pondrel::Renderer renderer(pondrel::RenderSwitches{}, host);
    renderer.ScreenWidth = 480;
    renderer.ScreenHeight = 240;
    renderer.IsColor16 = true;
    for (pondrel::PacketItem first : setup) {
        renderer.ProcPacket(first);
    }
    pondrel::PacketItem item;
    const long allocationsBefore = allocations.load();
    for (auto _ : state) {
        item = original;
        renderer.ProcPacket(item);
        benchmark::ClobberMemory();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_packet"] =
        static_cast<double>(allocations.load() - allocationsBefore) / iterations;
    state.counters["packets/s"] = benchmark::Counter(iterations, benchmark::Counter::kIsRate);
    if (paintedPerPacket > 0) {
        state.counters["painted_px/s"] =
            benchmark::Counter(paintedPerPacket * iterations, benchmark::Counter::kIsRate);
    }
}

void RunPackets(benchmark::State& state, const Bytes& payload, double paintedPerPacket) {
    RunItem(state, QueuedItem(payload), paintedPerPacket);
}

void BM_Memset(benchmark::State& state) {
    std::vector<std::uint32_t> buffer(480 * 240);
    int value = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), ++value & 0xFF, buffer.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memset);

void BM_ItemCopy(benchmark::State& state) {
    const pondrel::PacketItem original = QueuedItem(Bytes(1200, 0x10));
    pondrel::PacketItem item;
    for (auto _ : state) {
        item = original;
        benchmark::DoNotOptimize(item.bytes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ItemCopy);

void BM_ProcPacket_FullScreenClear(benchmark::State& state) {
    RunPackets(state, RecordWriter().Clear(0x001F).Bytes(), 480.0 * 240.0);
}
BENCHMARK(BM_ProcPacket_FullScreenClear);

void BM_ProcPacket_100Pixels(benchmark::State& state) {
    RecordWriter p;
    for (int i = 0; i < 100; ++i) {
        p.Pixel(static_cast<std::uint16_t>(i * 4), static_cast<std::uint16_t>(i * 2),
                static_cast<std::uint32_t>(i * 655));
    }
    RunPackets(state, p.Bytes(), 100);
}
BENCHMARK(BM_ProcPacket_100Pixels);

void BM_ProcPacket_50FilledRects(benchmark::State& state) {
    RecordWriter p;
    for (int i = 0; i < 50; ++i) {
        const auto x = static_cast<std::uint16_t>((i % 10) * 44);
        const auto y = static_cast<std::uint16_t>((i / 10) * 44);
        p.Rect(x, y, static_cast<std::uint16_t>(x + 39), static_cast<std::uint16_t>(y + 39), 0xFFFF,
               static_cast<std::uint32_t>(i * 1311));
    }
    RunPackets(state, p.Bytes(), 50.0 * 40 * 40);
}
BENCHMARK(BM_ProcPacket_50FilledRects);

// Text records that fill a 1200-byte payload: 33 records of 8 single-byte and 4 double-byte
// characters (code page 932) at places where every box lies inside the back buffer, and a
// keep-alive for the last 12 bytes. The painted pixels counted are those of the boxes, each
// painted once by the background fill; the dots painted over them are not counted.
void BM_ProcPacket_Text(benchmark::State& state) {
    const auto sizeMode = static_cast<std::uint32_t>(state.range(0));
    const int s = sizeMode == 4 ? 2 : 1;
    pondrel::CodePage = 932;
    const std::uint8_t text[16] = {'P', 'o', 'n', 'd', 0x82, 0xA0, 0x82, 0xA2,
                                   'r', 'e', 'l', '1', 0x93, 0xFA, 0x96, 0x7B};
    RecordWriter p;
    for (int r = 0; r < 33; ++r) {
        const int x = s == 1 ? (r % 3) * 160 : (r % 2) * 220;
        const int y = s == 1 ? (r / 3) * 20 : ((r / 2) % 7) * 30;
        p.Text(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0xFFFF, 0x001F,
               sizeMode, text);
    }
    p.KeepAlive();
    if (p.Bytes().size() != 1200) {
        state.SkipWithError("the text packet must fill 1200 bytes");
        return;
    }
    const double boxes = 8.0 * (8 * s + 1) * (16 * s + 1) + 4.0 * (16 * s + 1) * (16 * s + 1);
    RunPackets(state, p.Bytes(), 33 * boxes);
}
BENCHMARK(BM_ProcPacket_Text)->Arg(0)->Arg(4)->ArgName("size_mode");

// The packets of a recorded stream, cut by the link's own framing as the program cuts them.
std::vector<pondrel::PacketItem> StreamPackets(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    std::vector<pondrel::PacketItem> items;
    pondrel::PacketQueue queue;
    pondrel::ChunkedStream source(stream, 1000);
    while (source.Announce()) {
        queue.ClientSocketRead(source);
        queue.Drain([](bool) {}, [&](pondrel::PacketItem& item) { items.push_back(item); });
    }
    return items;
}

// The stream's first packet sets the screen up (480 x 272, 16-bit colour) and clears it; each
// of the others holds 22 records of 15 double-size kanji on an opaque ground. Their costs differ
// by a few per cent: their glyphs have more or fewer dots, and two or three of their records lie
// partly below the back buffer. Packet 33 is the costliest, both drawn dot by dot and drawn by
// rows: it takes the most instructions of all (counted by callgrind, which timing on a shared
// machine cannot resolve so finely).
void BM_ProcPacket_TextWorst(benchmark::State& state) {
    constexpr std::size_t Costliest = 33;
    pondrel::CodePage = 932;
    const std::vector<pondrel::PacketItem> items = StreamPackets(PONDREL_TEXT_WORST_STREAM);
    if (items.size() <= Costliest) {
        state.SkipWithError("cannot read " PONDREL_TEXT_WORST_STREAM);
        return;
    }
    RunItem(state, items[Costliest], 0, {items.front()});
}
BENCHMARK(BM_ProcPacket_TextWorst);

} // namespace

BENCHMARK_MAIN();
