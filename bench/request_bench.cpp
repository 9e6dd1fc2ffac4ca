// The song requests at the server: a search of a 10,000-song book (the book alone, and over
// HTTP on the loopback address with the JSON answer), and a request from its sending on a
// socket to the host's inbox telling its listeners.
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "requests/request_json.h"
#include "requests/request_rules.h"
#include "requests/ui/request_server.h"

namespace trovela {
namespace {

// Measures song search and request handling on a generated book, first by direct calls and then
// through a server in the same process. Client socket and server share one thread, so neither
// moves on unless Spin runs the event loop. Each HTTP benchmark keeps its own static
// TServerFixture with one open connection, so building the book and connecting stay out of the
// timings. Every answer must be read to its end before the next request, or its remains would be
// taken for the next answer.
constexpr const char* kWords[] = {"love", "night", "heart", "dance", "blue", "river", "fire",
                                  "dream", "rain", "caf\xC3\xA9", "summer", "road", "moon",
                                  "baby", "home", "gold", "stars", "town", "song", "time"};
// Accented letters are written as UTF-8 bytes. A hex escape takes in every hex digit that follows,
// so a letter from a to f right after one would need a split string.
constexpr const char* kArtists[] = {"Queen", "Abba", "Beyonc\xC3\xA9", "Die \xC3\x84rzte",
                                    "Joe Dassin", "Adele", "The B-52's", "Toto"};

std::shared_ptr<TSongBook> BigBook(std::size_t songs) {
    auto book = std::make_shared<TSongBook>();
    for (std::size_t i = 0; i < songs; ++i) {
        TRotationSong file;
        file.path = "/home/host/karaoke/folder" + std::to_string(i % 40) + "/song" +
                    std::to_string(i) + ".kar";
        // Three words are picked by the base-20 digits of i, lowest first: 1234 gives "home night
        // dance 1234". The words repeat after 8,000 songs, and the number at the end keeps the
        // titles distinct.
        const std::string title = std::string(kWords[i % 20]) + " " + kWords[(i / 20) % 20] +
                                  " " + kWords[(i / 400) % 20] + " " + std::to_string(i);
        book->Add(title, kArtists[i % 8], std::to_string(1000 + i), file);
    }
    return book;
}

// Both search benchmarks pick from here by index 0 to 4, so a new query needs both ranges widened.
// "beyonce night" lacks the accent that the artist's name has, "1234" is both in a title and the
// number given to song 234, and "zzz" is in no title or artist.
const char* const kQueries[] = {"love", "beyonce night", "1234", "zzz", ""};

void BM_BookSearch(benchmark::State& state) {
    // Static, so that the five queries share one book, built outside the timed loop.
    static const auto book = BigBook(10000);
    const char* query = kQueries[state.range(0)];
    for (auto _ : state) {
        bool more = false;
        const auto found = book->Search(CleanQuery(query), kMaxSearchResults, &more);
        benchmark::DoNotOptimize(SearchJson(found, more, false));
    }
    state.SetLabel(std::string("query \"") + query + "\"");
}
BENCHMARK(BM_BookSearch)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// Waits for `done`, running the event loop the server shares with the client.
template <typename F>
void Spin(F done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The order of the members matters: the inbox is built on the rotation and the server on the
// inbox, and destruction runs the other way, so the server goes first.
struct TServerFixture {
    TRotation rotation;
    TRequestInbox inbox{rotation};
    TRequestServer server{inbox};
    QTcpSocket socket;
    std::shared_ptr<TSongBook> book = BigBook(10000);

    TServerFixture() {
        TRequestServerOptions options;
        // Port 0 lets the system choose a free port, which is why the client asks server.Port()
        // after Start.
        options.port = 0;
        options.address = QHostAddress::LocalHost;
        options.book = book;
        // All requests come from one client in a tight loop, so the limit is set to about a
        // billion a minute, far above what a run sends.
        options.perMinute = 1 << 30;
        options.idleTimeoutMs = 600000;
        server.Start(options, nullptr);
        socket.connectToHost(QHostAddress::LocalHost, server.Port());
        Spin([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    // One request on the kept connection, until its whole answer is read.
    void Exchange(const QByteArray& request) {
        socket.write(request);
        QByteArray raw;
        // An answer may arrive in several pieces, so raw grows until the blank line and then the
        // whole body are in. With the blank line at 100 and a length of 42, that takes 100 + 4 +
        // 42 = 146 bytes.
        Spin([&] {
            raw += socket.readAll();
            const int end = raw.indexOf("\r\n\r\n");
            if (end < 0) return false;
            const int at = raw.indexOf("Content-Length:", 0);
            // 15 is the length of "Content-Length:". The header is complete here, so the line's
            // end is sure to be found.
            const int length = raw.mid(at + 15, raw.indexOf("\r\n", at) - at - 15).trimmed().toInt();
            return raw.size() >= end + 4 + length;
        });
    }
};

void BM_SearchOverHttp(benchmark::State& state) {
    static TServerFixture fixture;
    // A space would end the address in the request line, so "beyonce night" goes out as
    // beyonce%20night.
    const QByteArray query = QUrl::toPercentEncoding(QString::fromUtf8(kQueries[state.range(0)]));
    const QByteArray request = "GET /api/search?q=" + query + " HTTP/1.1\r\nHost: x\r\n\r\n";
    for (auto _ : state) fixture.Exchange(request);
    state.SetLabel(std::string("query \"") + kQueries[state.range(0)] + "\"");
}
BENCHMARK(BM_SearchOverHttp)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// From the request's first byte written to the inbox's listeners being told (where the
// host's list redraws).
void BM_RequestToInbox(benchmark::State& state) {
    static TServerFixture fixture;
    static bool told = false;
    // The library may call this function several times while it settles the number of passes, but
    // the fixture and its inbox stay. The flag keeps the listener from being added once per call.
    static bool listening = false;
    if (!listening) {
        fixture.inbox.AddChangedListener([] { told = true; });
        listening = true;
    }
    const std::string id = fixture.book->Songs()[42].id;
    const QByteArray body = "{\"name\":\"Ann\",\"song\":\"" + QByteArray::fromStdString(id) + "\"}";
    const QByteArray request = "POST /api/request HTTP/1.1\r\nHost: x\r\nContent-Type: "
                               "application/json\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    for (auto _ : state) {
        // Still true from the pass before, so it must be cleared before the write or Spin would
        // return at once.
        told = false;
        fixture.socket.write(request);
        Spin([] { return told; });
        state.PauseTiming();
        // The listener can be told before the answer reaches the client, so the answer is awaited
        // and emptied here, untimed.
        Spin([&] { return fixture.socket.bytesAvailable() > 0; });
        fixture.socket.readAll();
        // Loops over a copy, because refusing a request changes the inbox's own list. Clearing it
        // gives each pass the same starting point.
        for (const TSongRequest& waiting : std::vector<TSongRequest>(fixture.inbox.Waiting()))
            fixture.inbox.Refuse(waiting.id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RequestToInbox)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trovela

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistyped option and
    // ends the program before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
