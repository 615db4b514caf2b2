#include "tasks/disc_check.h"

#include <fcntl.h>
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

// One piece of one file, read into its buffer.
struct Piece {
    size_t job = 0; // index into the order of files
    size_t bytes = 0;
    bool first = false;
    bool last = false;
};

// One piece's buffer, on a page of its own. The kernel copies a read from
// the page cache several times slower into a destination a few bytes past
// a page boundary, where malloc's large blocks start (16 bytes in), and
// that copy is most of the check's work.
struct alignas(4096) PieceBuffer {
    uint8_t bytes[kDiscCheckBufferBytes];
};

// The buffers and what the two threads tell each other. A buffer belongs
// to the reader until it counts it produced, then to the hasher until it
// counts it consumed; the counters only grow.
struct Pipeline {
    std::mutex mutex;
    std::condition_variable changed;
    // Not cleared: every byte hashed has been read first.
    std::unique_ptr<PieceBuffer[]> buffers =
        std::make_unique_for_overwrite<PieceBuffer[]>(kDiscCheckBuffers);
    Piece pieces[kDiscCheckBuffers];
    // All under the mutex.
    size_t produced = 0;
    size_t consumed = 0;
    bool readerDone = false;
    bool readFailed = false;
    bool cancelled = false; // the hasher needs no more
};

uint8_t* bufferOf(Pipeline& p, size_t count)
{
    return p.buffers[count % kDiscCheckBuffers].bytes;
}

// Waits under `lock` until `ready` holds or the stop flag rises, looking
// at the flag every kDiscCheckPollMs. It sleeps rather than spins: from
// the page cache the hashing thread runs several times faster than the
// reading one and waits at almost every piece, and a spin through that
// wait burned a core's time for nothing.
template <typename Ready>
void waitUntil(Pipeline& p, std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stop,
               Ready ready)
{
    while (!ready() && !stop) {
        p.changed.wait_for(lock, std::chrono::milliseconds(kDiscCheckPollMs));
    }
}

// The reading thread: every file in `order`, piece by piece, into the
// next free buffer.
void readPieces(const DiscSource& source, const std::vector<DiscFileExtent>& files,
                const std::vector<size_t>& order, const std::atomic<bool>& stop, Pipeline& p)
{
    readAtIdlePriority();
    for (size_t job = 0; job < order.size(); ++job) {
        const DiscFileExtent& file = files[order[job]];
        uint64_t at = 0;
        do {
            std::unique_lock lock(p.mutex);
            waitUntil(p, lock, stop,
                      [&p] { return p.produced - p.consumed < kDiscCheckBuffers || p.cancelled; });
            if (p.cancelled || stop) {
                p.readerDone = true;
                p.changed.notify_all();
                return;
            }
            uint8_t* into = bufferOf(p, p.produced);
            lock.unlock();
            const size_t bytes = size_t(std::min<uint64_t>(kDiscCheckBufferBytes, file.size - at));
            const bool read =
                bytes == 0 || source.readAt(source.context, file.offset + at, into, bytes);
            lock.lock();
            if (!read) {
                p.readFailed = true;
                p.readerDone = true;
                p.changed.notify_all();
                return;
            }
            p.pieces[p.produced % kDiscCheckBuffers] = {job, bytes, at == 0,
                                                        at + bytes == file.size};
            ++p.produced;
            // Woken after the unlock, the hasher finds the mutex free.
            lock.unlock();
            p.changed.notify_all();
            at += bytes;
        } while (at < file.size);
    }
    std::lock_guard lock(p.mutex);
    p.readerDone = true;
    p.changed.notify_all();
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

    Pipeline p;
    std::thread reader(readPieces, std::cref(source), std::cref(files), std::cref(order),
                       std::cref(stop), std::ref(p));
    const DiscHashKernel& kernel = discHashKernel();
    DiscHashState state;
    for (;;) {
        std::unique_lock lock(p.mutex);
        waitUntil(p, lock, stop, [&p] { return p.consumed < p.produced || p.readerDone; });
        if (stop) {
            run.end = DiscCheckKind::stopped;
            break;
        }
        if (p.consumed == p.produced) {
            if (p.readFailed) {
                run.end = DiscCheckKind::unreadable;
                run.problem = DiscCheckProblem::readFailed;
            }
            break; // readerDone: all read
        }
        const Piece piece = p.pieces[p.consumed % kDiscCheckBuffers];
        const uint8_t* bytes = bufferOf(p, p.consumed);
        lock.unlock();
        if (piece.first) {
            kernel.reset(state);
        }
        kernel.update(state, bytes, piece.bytes);
        if (progress != nullptr) {
            progress->done += piece.bytes;
        }
        bool differs = false;
        if (piece.last) {
            const size_t index = order[piece.job];
            run.hashes[index] = kernel.digest(state);
            differs = expected != nullptr && !(run.hashes[index] == (*expected)[index]);
            if (differs) {
                run.firstDiffering = index;
            }
        }
        lock.lock();
        ++p.consumed;
        p.cancelled = differs;
        lock.unlock();
        p.changed.notify_all();
        if (differs) {
            break;
        }
    }
    {
        std::lock_guard lock(p.mutex);
        p.cancelled = true;
        p.changed.notify_all();
    }
    reader.join();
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
