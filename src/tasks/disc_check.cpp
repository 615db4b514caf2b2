#include "tasks/disc_check.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "core/util.h"
#include "tasks/disc_hash.h"

namespace {

DiscReadCall gRead = ::pread;

// ioprio_set(IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0)):
// for the calling thread only. glibc has no wrapper.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

void readAtIdlePriority()
{
    // Without it (an old kernel, a seccomp filter) the check still runs,
    // only less kindly.
    (void)syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
}

// One piece's buffer, on a page of its own. The kernel copies a read from
// the page cache several times slower into a destination a few bytes past
// a page boundary, where malloc's large blocks start (16 bytes in), and
// that copy is most of the check's work.
struct alignas(4096) PieceBuffer {
    uint8_t bytes[kDiscCheckBufferBytes];
};

// A place in the run: a file (its index in the order of files) and where
// a piece starts in it.
struct PieceCursor {
    size_t job = 0;
    uint64_t at = 0;
};

// The piece at a cursor. Every file has at least one, an empty file one of
// no bytes, so that its hash is taken too.
struct Piece {
    size_t bytes = 0;
    bool first = false;
    bool last = false;
};

Piece pieceAt(const DiscFileExtent& file, const PieceCursor& cursor)
{
    const size_t bytes = size_t(std::min<uint64_t>(kDiscCheckBufferBytes, file.size - cursor.at));
    return {bytes, cursor.at == 0, cursor.at + bytes == file.size};
}

void moveOn(PieceCursor& cursor, const Piece& piece)
{
    if (piece.last) {
        ++cursor.job;
        cursor.at = 0;
    } else {
        cursor.at += piece.bytes;
    }
}

// What the check's threads share. Counting the pieces of all files in
// disc order, piece k belongs to thread k % kDiscCheckThreads, which reads
// it into its own buffer once piece k - 1 is read, then hashes it once
// piece k - 1 is hashed. So the reads go one at a time and in order, as
// from a single thread, and each piece is hashed on the core that has just
// copied it, while it is still in that core's cache: handed to another
// core, the copy and the hash both ran at about half speed. Only the
// hash's state moves from thread to thread.
struct Turns {
    const DiscSource& source;
    const std::vector<DiscFileExtent>& files;
    const std::vector<size_t>& order;
    const std::vector<DiscHash>* expected;
    const std::atomic<bool>& stop;
    DiscCheckProgress* progress;
    DiscHashRun& run;
    // For a thread that sleeps while it waits.
    std::mutex mutex{};
    std::condition_variable changed{};
    // Pieces read and pieces hashed; they only grow.
    std::atomic<size_t> read{0};
    std::atomic<size_t> hashed{0};
    std::atomic<bool> readFailed{false};
    std::atomic<bool> differs{false};
    std::atomic<bool> stopped{false};
    // Whether a waiting thread spins first: only where the other can run
    // meanwhile.
    bool spin = true;
    // The file being hashed; its owner is the thread whose turn it is to
    // hash (`hashed` passes it on).
    DiscHashState state{};
};

using Clock = std::chrono::steady_clock;

// Whether this process may run on more than one processor: on a single
// one, a spinning thread only keeps the other from its turn.
bool severalProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) > 1;
}

// Whether the run is over for a thread waiting its turn: the stop flag, a
// differing file, or, for a turn to read, a read that failed.
bool runIsOver(Turns& t, bool toRead)
{
    if (t.stop) {
        t.stopped = true;
        return true;
    }
    return t.differs || (toRead && t.readFailed);
}

// Waits until `counter` reaches `count`; false when the run is over first.
// From the page cache a turn comes within a piece's read, so the thread
// spins for up to kDiscCheckSpinUs (with more than one processor to run on):
// a sleep would add its wake-up to every read. From a slower drive it then
// sleeps, looking at the stop flag every kDiscCheckPollMs.
bool waitForTurn(Turns& t, const std::atomic<size_t>& counter, size_t count, bool toRead)
{
    const Clock::time_point spinEnd = Clock::now() + std::chrono::microseconds(kDiscCheckSpinUs);
    while (t.spin && !runIsOver(t, toRead)) {
        if (counter >= count) {
            return true;
        }
        if (Clock::now() >= spinEnd) {
            break;
        }
        __builtin_ia32_pause();
    }
    std::unique_lock lock(t.mutex);
    while (!runIsOver(t, toRead)) {
        if (counter >= count) {
            return true;
        }
        t.changed.wait_for(lock, std::chrono::milliseconds(kDiscCheckPollMs));
    }
    return false;
}

// Wakes a thread asleep in waitForTurn. Taking the mutex once after the
// change makes sure a thread that looked before it is already waiting.
void announce(Turns& t)
{
    {
        std::lock_guard lock(t.mutex);
    }
    t.changed.notify_all();
}

void hashPiece(Turns& t, const DiscHashKernel& kernel, const uint8_t* bytes, const Piece& piece,
               size_t job)
{
    if (piece.first) {
        kernel.reset(t.state);
    }
    kernel.update(t.state, bytes, piece.bytes);
    if (t.progress != nullptr) {
        t.progress->done += piece.bytes;
    }
    if (!piece.last) {
        return;
    }
    const size_t index = t.order[job];
    t.run.hashes[index] = kernel.digest(t.state);
    if (t.expected != nullptr && !(t.run.hashes[index] == (*t.expected)[index])) {
        t.run.firstDiffering = index;
        t.differs = true;
    }
}

// One of the check's threads: the pieces whose turn is `self`.
void takeTurns(Turns& t, size_t self)
{
    readAtIdlePriority();
    const std::unique_ptr<PieceBuffer> buffer = std::make_unique_for_overwrite<PieceBuffer>();
    const DiscHashKernel& kernel = discHashKernel();
    PieceCursor cursor;
    for (size_t k = 0; cursor.job < t.order.size(); ++k) {
        const size_t job = cursor.job;
        const DiscFileExtent& file = t.files[t.order[job]];
        const uint64_t at = cursor.at;
        const Piece piece = pieceAt(file, cursor);
        moveOn(cursor, piece);
        if (k % kDiscCheckThreads != self) {
            continue;
        }
        if (!waitForTurn(t, t.read, k, true)) {
            return;
        }
        if (piece.bytes != 0 &&
            !t.source.readAt(t.source.context, file.offset + at, buffer->bytes, piece.bytes)) {
            t.readFailed = true;
            announce(t);
            return;
        }
        t.read = k + 1;
        announce(t);
        if (!waitForTurn(t, t.hashed, k, false)) {
            return;
        }
        hashPiece(t, kernel, buffer->bytes, piece, job);
        t.hashed = k + 1;
        announce(t);
    }
}

std::string loweredPath(std::string_view path)
{
    std::string out(path);
    for (char& c : out) {
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return out;
}

DiscCheckAnswer unreadable(DiscCheckProblem problem, int error = 0)
{
    DiscCheckAnswer answer;
    answer.kind = DiscCheckKind::unreadable;
    answer.problem = problem;
    answer.error = error;
    return answer;
}

DiscCheckAnswer damaged(const DiscRelease& release, const std::string& file, DiscFileFault fault)
{
    DiscCheckAnswer answer;
    answer.kind = DiscCheckKind::damaged;
    answer.release = release.name;
    answer.file = file;
    answer.fault = fault;
    return answer;
}

DiscCheckAnswer endOf(const DiscHashRun& run)
{
    DiscCheckAnswer answer;
    answer.kind = run.end;
    answer.problem = run.problem;
    answer.error = run.error;
    return answer;
}

// The executable that names the release: default.xex in the root, else
// default.xbe, as the disc reader takes them.
const DiscFileExtent* releaseExecutable(const DiscWalk& walk)
{
    for (const char* name : {"default.xex", "default.xbe"}) {
        for (const DiscFileExtent& file : walk.files) {
            if (sameDiscPath(file.path, name)) {
                return &file;
            }
        }
    }
    return nullptr;
}

const DiscRelease* releaseWith(const DiscManifest& manifest, const DiscFileExtent& executable,
                               const DiscHash& hash)
{
    for (const DiscRelease& release : manifest.releases) {
        const DiscManifestFile& listed = release.files[release.executable];
        if (sameDiscPath(listed.path, executable.path) && listed.size == executable.size &&
            listed.hash == hash) {
            return &release;
        }
    }
    return nullptr;
}

// The release's files as found on the disc, in manifest order, all but the
// executable (already hashed); the first that is missing, of another size
// or cut off ends it as damaged.
std::optional<DiscCheckAnswer> gatherListed(const DiscWalk& walk, const DiscRelease& release,
                                            std::vector<DiscFileExtent>& extents,
                                            std::vector<DiscHash>& expected,
                                            std::vector<size_t>& listedIndex)
{
    std::unordered_map<std::string, size_t> byPath;
    for (size_t i = 0; i < walk.files.size(); ++i) {
        byPath.emplace(loweredPath(walk.files[i].path), i); // the first of a name wins
    }
    for (size_t i = 0; i < release.files.size(); ++i) {
        if (i == release.executable) {
            continue;
        }
        const DiscManifestFile& listed = release.files[i];
        const auto found = byPath.find(loweredPath(listed.path));
        if (found == byPath.end()) {
            return damaged(release, listed.path, DiscFileFault::missing);
        }
        const DiscFileExtent& extent = walk.files[found->second];
        if (extent.size != listed.size) {
            return damaged(release, listed.path, DiscFileFault::wrongSize);
        }
        if (!extent.inside) {
            return damaged(release, listed.path, DiscFileFault::cutOff);
        }
        extents.push_back(extent);
        expected.push_back(listed.hash);
        listedIndex.push_back(i);
    }
    return std::nullopt;
}

} // namespace

DiscHashRun hashDiscFiles(const DiscSource& source, const std::vector<DiscFileExtent>& files,
                          const std::vector<DiscHash>* expected, const std::atomic<bool>& stop,
                          DiscCheckProgress* progress)
{
    DiscHashRun run;
    run.hashes.resize(files.size());
    // Sector order: a drive reads on without seeking back.
    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&files](size_t a, size_t b) { return files[a].offset < files[b].offset; });

    Turns t{source, files, order, expected, stop, progress, run};
    t.spin = severalProcessors();
    std::thread threads[kDiscCheckThreads];
    for (size_t i = 0; i < kDiscCheckThreads; ++i) {
        threads[i] = std::thread(takeTurns, std::ref(t), i);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A differing file is an answer even when the flag rose after it.
    if (t.differs) {
        return run;
    }
    if (t.stopped) {
        run.end = DiscCheckKind::stopped;
    } else if (t.readFailed) {
        run.end = DiscCheckKind::unreadable;
        run.problem = DiscCheckProblem::readFailed;
    }
    return run;
}

DiscCheckAnswer checkDiscSource(const DiscSource& source, const DiscManifest& manifest,
                                const std::atomic<bool>& stop, DiscCheckProgress* progress)
{
    const DiscWalk walk = walkDisc(source);
    switch (walk.result) {
    case DiscWalkResult::walked:
        break;
    case DiscWalkResult::notXbox:
        return unreadable(DiscCheckProblem::notXbox);
    case DiscWalkResult::tooLarge:
        return unreadable(DiscCheckProblem::tooLarge);
    case DiscWalkResult::readError:
        return unreadable(DiscCheckProblem::readFailed);
    }
    if (stop) {
        DiscCheckAnswer stopped;
        stopped.kind = DiscCheckKind::stopped;
        return stopped;
    }
    DiscCheckAnswer unknown;
    unknown.kind = DiscCheckKind::unknownRelease;
    const DiscFileExtent* executable = releaseExecutable(walk);
    if (executable == nullptr || !executable->inside) {
        return unknown;
    }
    const DiscHashRun exeRun = hashDiscFiles(source, {*executable}, nullptr, stop);
    if (exeRun.end != DiscCheckKind::verified) {
        return endOf(exeRun);
    }
    const DiscRelease* release = releaseWith(manifest, *executable, exeRun.hashes[0]);
    if (release == nullptr) {
        return unknown;
    }
    uint64_t total = 0;
    for (const DiscManifestFile& file : release->files) {
        total += file.size;
    }
    if (progress != nullptr) {
        progress->total = total;
        progress->done = executable->size;
    }
    std::vector<DiscFileExtent> extents;
    std::vector<DiscHash> expected;
    std::vector<size_t> listedIndex;
    if (auto bad = gatherListed(walk, *release, extents, expected, listedIndex)) {
        return *bad;
    }
    const DiscHashRun run = hashDiscFiles(source, extents, &expected, stop, progress);
    if (run.end != DiscCheckKind::verified) {
        return endOf(run);
    }
    if (run.firstDiffering) {
        return damaged(*release, release->files[listedIndex[*run.firstDiffering]].path,
                       DiscFileFault::differs);
    }
    DiscCheckAnswer answer;
    answer.kind = DiscCheckKind::verified;
    answer.release = release->name;
    return answer;
}

DiscCheckAnswer checkDisc(const std::string& path, const DiscManifest& manifest,
                          const std::atomic<bool>& stop, DiscCheckProgress* progress)
{
    const Result<OpenedFile> openedFile = openRegularFile(path);
    const OpenedFile& opened = openedFile.value;
    const int openError = openedFile.failure ? openedFile.failure->error : 0;
    if (opened.fd < 0) {
        return openError != 0 ? unreadable(DiscCheckProblem::openFailed, openError)
                              : unreadable(DiscCheckProblem::notRegular);
    }
    // The kernel may read further ahead for a file read from start to end.
    (void)posix_fadvise(opened.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const DiscFile file{opened.fd, 0, gRead};
    DiscCheckAnswer answer = checkDiscSource({uint64_t(opened.info.st_size), readDiscFileAt, &file},
                                             manifest, stop, progress);
    if (answer.problem == DiscCheckProblem::readFailed) {
        answer.error = file.error;
    }
    close(opened.fd);
    return answer;
}

DiscReleaseScan scanDiscRelease(const std::string& path, const std::string& name)
{
    DiscReleaseScan scan;
    const Result<OpenedFile> openedFile = openRegularFile(path);
    const OpenedFile& opened = openedFile.value;
    const int openError = openedFile.failure ? openedFile.failure->error : 0;
    if (opened.fd < 0) {
        scan.problem = openError != 0 ? DiscCheckProblem::openFailed : DiscCheckProblem::notRegular;
        scan.error = openError;
        return scan;
    }
    const DiscFile file{opened.fd, 0, gRead};
    const DiscSource source{uint64_t(opened.info.st_size), readDiscFileAt, &file};
    const DiscWalk walk = walkDisc(source);
    const std::atomic<bool> never{false};
    DiscHashRun run;
    if (walk.result == DiscWalkResult::walked && !walk.cutOff) {
        run = hashDiscFiles(source, walk.files, nullptr, never);
    }
    close(opened.fd);
    switch (walk.result) {
    case DiscWalkResult::walked:
        break;
    case DiscWalkResult::notXbox:
        scan.problem = DiscCheckProblem::notXbox;
        return scan;
    case DiscWalkResult::tooLarge:
        scan.problem = DiscCheckProblem::tooLarge;
        return scan;
    case DiscWalkResult::readError:
        scan.problem = DiscCheckProblem::readFailed;
        scan.error = file.error;
        return scan;
    }
    if (walk.cutOff) {
        scan.cutOff = true;
        return scan;
    }
    if (run.end != DiscCheckKind::verified) {
        scan.problem = DiscCheckProblem::readFailed;
        scan.error = file.error;
        return scan;
    }
    std::vector<size_t> order(walk.files.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&walk](size_t a, size_t b) {
        return walk.files[a].offset < walk.files[b].offset;
    });
    scan.release.name = name;
    for (const size_t i : order) {
        scan.release.files.push_back({walk.files[i].path, walk.files[i].size, run.hashes[i]});
    }
    return scan;
}

DiscManifestLoad loadDiscManifest(const std::string& path)
{
    DiscManifestLoad load;
    const Result<OpenedFile> openedFile = openRegularFile(path);
    const OpenedFile& opened = openedFile.value;
    const int openError = openedFile.failure ? openedFile.failure->error : 0;
    if (opened.fd < 0) {
        if (openError != ENOENT) {
            load.present = true;
            // Something that is not a regular file stands there.
            load.error = openError != 0 ? openError : EINVAL;
        }
        return load;
    }
    load.present = true;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(opened.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            load.error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, size_t(got));
        if (text.size() > kDiscManifestMaxBytes) {
            break; // the parser says it is too large
        }
    }
    close(opened.fd);
    if (load.error == 0) {
        load.parse = parseDiscManifest(text);
        load.hash = hashDiscBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    return load;
}

void setDiscReadCall(DiscReadCall call)
{
    gRead = call != nullptr ? call : ::pread;
}
