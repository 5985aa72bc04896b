// The costs of a scan's texts: the sort of a full list of candidate lines, and the comma-text
// split of datagrams up to the largest that UDP carries, for a reply-like text and for the texts
// that cost the split most (delimiters only, doubled quotes only, blanks only). The split's times
// over the sizes give its complexity, which must come out linear.
//
// The heap is kept between iterations (mallopt below): otherwise each freed list goes back to the
// system and the next one pays page faults for it, which on a virtual machine costs more than the
// split and makes the times jump with the size.

#include "discovery/candidate_lines.h"
#include "discovery/replies.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

using namespace pondrel;

constexpr int LargestDatagram = 65507;

QStringList ScanLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        // Versions that start with digits and letters, addresses over several subnets.
        const QString version = i % 3 == 0 ? QStringLiteral("OldModel")
                                           : QStringLiteral("%1.%2").arg(i % 10).arg(i % 100);
        const QString address =
            QStringLiteral("192.168.%1.%2").arg((i * 7) % 256).arg((i * 13) % 254 + 1);
        lines.append(FormatLine(address, version,
                                QStringLiteral("ZQ85_%1").arg(i, 4, 16, QLatin1Char('0'))));
    }
    return lines;
}

void BM_SortLines(benchmark::State& state) {
    const QStringList lines = ScanLines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QStringList list = lines;
        SortLines(list);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_SortLines)->Arg(256);

QString Repeated(const QString& piece, qsizetype size) {
    QString text;
    text.reserve(size);
    while (text.size() < size) {
        text += piece;
    }
    text.truncate(size);
    return text;
}

template <class Make>
void SplitOf(benchmark::State& state, Make make) {
    const QString text = make(static_cast<qsizetype>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SplitCommaText(text));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_SplitReplyText(benchmark::State& state) {
    SplitOf(state, [](qsizetype n) { return Repeated(QStringLiteral("ZQ85,1.05 "), n); });
}
void BM_SplitDelimiters(benchmark::State& state) {
    SplitOf(state, [](qsizetype n) { return QString(n, QLatin1Char(',')); });
}
void BM_SplitDoubledQuotes(benchmark::State& state) {
    SplitOf(state, [](qsizetype n) { return QString(n, QLatin1Char('"')); });
}
void BM_SplitBlanks(benchmark::State& state) {
    SplitOf(state, [](qsizetype n) { return QString(n, QLatin1Char(' ')); });
}

#define DATAGRAM_SIZES RangeMultiplier(4)->Range(1024, 65536)->Arg(LargestDatagram)->Complexity()
BENCHMARK(BM_SplitReplyText)->DATAGRAM_SIZES;
BENCHMARK(BM_SplitDelimiters)->DATAGRAM_SIZES;
BENCHMARK(BM_SplitDoubledQuotes)->DATAGRAM_SIZES;
BENCHMARK(BM_SplitBlanks)->DATAGRAM_SIZES;

// The whole way of the largest datagram: the scan's reading, its line, and the code page.
void BM_LargestReply(benchmark::State& state) {
    const QString received = Repeated(QStringLiteral("ZQ85,1.05,"), LargestDatagram);
    for (auto _ : state) {
        const QString reply = NormaliseScanReply(received);
        benchmark::DoNotOptimize(
            ScanLine(reply, QStringLiteral("192.168.0.21"), QStringLiteral("_00a3")));
        benchmark::DoNotOptimize(QueryLine(received, QString(), QStringLiteral("192.168.0.21"),
                                           QStringLiteral("_00a3")));
        benchmark::DoNotOptimize(ReadCodePage(received));
    }
}
BENCHMARK(BM_LargestReply);

} // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
