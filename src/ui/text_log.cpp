#include "ui/text_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <string_view>

#include "ui/paint.h"

namespace {

int gLogFd = -1;
std::string gFrame;   // the texts of the frame being drawn
std::string gWritten; // the texts of the frame written last

// One line per text: its position in canvas pixels, then the text, with
// line feeds and backslashes escaped so that a text stays on its line.
void hearText(float x, float y, std::string_view text, float scale)
{
    gFrame += std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y)) + " " +
              std::to_string(std::lround(scale * 100)) + " ";
    for (const char c : text) {
        if (c == '\n') {
            gFrame += "\\n";
        } else if (c == '\\') {
            gFrame += "\\\\";
        } else {
            gFrame += c;
        }
    }
    gFrame += '\n';
}

} // namespace

std::optional<Failure> openTextLog(const char* path)
{
    closeTextLog();
    gLogFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (gLogFd < 0) {
        return lastSystemFailure();
    }
    setTextObserver(hearText);
    return std::nullopt;
}

void endTextLogFrame()
{
    if (gLogFd < 0) {
        return;
    }
    if (gFrame != gWritten) {
        const std::string block = "frame\n" + gFrame;
        // A short or failed write loses a frame of a test's log, nothing more.
        (void)!write(gLogFd, block.data(), block.size());
        gWritten = gFrame;
    }
    gFrame.clear();
}

void closeTextLog()
{
    if (gLogFd >= 0) {
        setTextObserver(nullptr);
        close(gLogFd);
        gLogFd = -1;
    }
    gFrame.clear();
    gWritten.clear();
}
