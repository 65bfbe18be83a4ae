// Starts a program under an X server and watches the screen until it shows the finished page,
// then sums the memory of the program's whole process tree and ends that tree.
//
//     startwatch [--settle MS] [--timeout MS] [--reference FILE.ppm] [--frame FILE.ppm]
//                [--every-frame DIR] -- PROGRAM [ARGS...]
//
// Time zero is taken just before fork. The X damage extension reports drawing anywhere on the
// screen; after each report the screen is read (MIT-SHM) and hashed, and a change of the hash is
// a visible change. The run ends when the screen has not changed for --settle milliseconds and,
// given --reference, looks like that frame (the finished page, from an earlier run with a long
// settle time): "loaded" is then the time of the last visible change, the one that completed the
// page, web fonts included. Frames of one program differ from run to run only in the dithering of
// gradients (a few dozen pixels by a level or two), so "looks like" allows fewer than 200 pixels
// that differ by more than 8 levels in a channel.
// The colour in the middle of the first visible change says what the empty window showed.
// This program becomes a child subreaper, so processes that the program double-forks stay in the
// tree that is measured and ended. Prints one JSON object on standard output.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set by SIGINT or SIGTERM: stop watching, and still end the program's tree.
volatile sig_atomic_t g_stop = 0;
void on_stop_signal(int) { g_stop = 1; }

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The whole root window, read through shared memory.
class ScreenReader {
public:
    explicit ScreenReader(Display* display) : display_(display) {
        const int screen = DefaultScreen(display);
        image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                 nullptr, &shm_, DisplayWidth(display, screen), DisplayHeight(display, screen));
        if (!image_) throw std::runtime_error("XShmCreateImage failed");
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        if (shm_.shmid < 0) throw std::runtime_error("shmget failed");
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shmctl(shm_.shmid, IPC_RMID, nullptr);  // freed once both sides detach
        shm_.readOnly = False;
        if (!XShmAttach(display, &shm_)) throw std::runtime_error("XShmAttach failed");
        XSync(display, False);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    ~ScreenReader() {
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
    }

    std::uint64_t read_hash() {
        XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes);
        const auto* words = reinterpret_cast<const std::uint64_t*>(image_->data);
        const std::size_t count = static_cast<std::size_t>(image_->bytes_per_line) * image_->height / 8;
        std::uint64_t hash = 0x9e3779b97f4a7c15ull;
        for (std::size_t i = 0; i < count; ++i) hash = (hash ^ words[i]) * 0x100000001b3ull + (hash >> 29);
        return hash;
    }

    // The last image read, as packed 8-bit RGB rows (what a PPM holds).
    std::string rgb() const {
        std::string out;
        out.reserve(static_cast<std::size_t>(image_->width) * image_->height * 3);
        for (int y = 0; y < image_->height; ++y)
            for (int x = 0; x < image_->width; ++x) {
                const unsigned long pixel = XGetPixel(image_, x, y);
                out += static_cast<char>(pixel >> 16);
                out += static_cast<char>(pixel >> 8);
                out += static_cast<char>(pixel);
            }
        return out;
    }

    // "#rrggbb" of one pixel of the last image read.
    std::string colour_at(int x, int y) const {
        char text[8];
        std::snprintf(text, sizeof text, "#%06lx", XGetPixel(image_, x, y) & 0xffffff);
        return text;
    }

    void write_ppm(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << image_->width << ' ' << image_->height << "\n255\n" << rgb();
    }

    // Whether the last image read looks like a frame read from a PPM of the same size.
    bool looks_like(const std::string& reference) const {
        const std::string current = rgb();
        if (current.size() != reference.size()) return false;
        int differing = 0;
        for (std::size_t i = 0; i < current.size() && differing < 200; i += 3)
            for (std::size_t c = i; c < i + 3; ++c)
                if (std::abs(static_cast<unsigned char>(current[c]) - static_cast<unsigned char>(reference[c])) > 8) {
                    ++differing;
                    break;
                }
        return differing < 200;
    }

private:
    Display* display_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
};

struct Memory {
    long pss_kb = 0, rss_kb = 0, uss_kb = 0;
};

struct ProcessEntry {
    pid_t pid;
    pid_t parent;
    std::string name;
};

// The text of a file of /proc, or nothing when its process has gone meanwhile: reading the file of
// a process that ended after the folder was listed fails (ESRCH), which a stream would throw on.
struct FileDescriptor {
    const int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string read_proc_file(const std::string& path) {
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(file.fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

std::vector<ProcessEntry> all_processes() {
    std::vector<ProcessEntry> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = read_proc_file(entry.path() / "stat");
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent;
        if (rest >> state >> parent) processes.push_back({std::stoi(name), parent, text.substr(open + 1, close - open - 1)});
    }
    return processes;
}

// Every process below this one, from the parent links in /proc.
std::vector<pid_t> descendants() {
    std::multimap<pid_t, pid_t> children;
    for (const ProcessEntry& process : all_processes()) children.emplace(process.parent, process.pid);
    std::vector<pid_t> found;
    std::vector<pid_t> queue{getpid()};
    while (!queue.empty()) {
        const pid_t pid = queue.back();
        queue.pop_back();
        for (auto [it, end] = children.equal_range(pid); it != end; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

// Processes of the same web engines that are not ours: they share library pages with ours, and
// so lower the PSS of ours while they run.
int foreign_engine_processes(const std::vector<pid_t>& ours) {
    int count = 0;
    for (const ProcessEntry& process : all_processes()) {
        const bool engine = process.name.starts_with("WebKit") || process.name.starts_with("chrom");
        if (engine && std::find(ours.begin(), ours.end(), process.pid) == ours.end()) ++count;
    }
    return count;
}

std::string process_name(pid_t pid) {
    std::istringstream comm(read_proc_file("/proc/" + std::to_string(pid) + "/comm"));
    std::string name;
    std::getline(comm, name);
    return name;
}

Memory memory_of(pid_t pid) {
    Memory memory;
    std::istringstream rollup(read_proc_file("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
        std::istringstream fields(line);
        std::string key;
        long value = 0;
        if (!(fields >> key >> value)) continue;
        if (key == "Rss:") memory.rss_kb = value;
        else if (key == "Pss:") memory.pss_kb = value;
        else if (key == "Private_Clean:" || key == "Private_Dirty:") memory.uss_kb += value;
    }
    return memory;
}

// The pixels of a binary PPM as written by ScreenReader::write_ppm.
std::string read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    if (!(in >> magic >> width >> height >> depth) || magic != "P6" || depth != 255)
        throw std::runtime_error("not a PPM frame: " + path);
    in.get();
    std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
    if (!in.read(pixels.data(), static_cast<std::streamsize>(pixels.size())))
        throw std::runtime_error("short PPM frame: " + path);
    return pixels;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

// SIGTERM to the tree, a grace period with reaping, then SIGKILL to whatever is left.
void end_tree(pid_t leader) {
    kill(-leader, SIGTERM);
    for (const pid_t pid : descendants()) kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (descendants().empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const pid_t pid : descendants()) kill(pid, SIGKILL);
    kill(-leader, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

int run(int argc, char** argv) {
    double settle_ms = 3000, timeout_ms = 60000;
    std::string frame_path;
    std::string reference;        // the finished page's pixels, when given
    std::string every_frame_dir;  // for looking into a run: each visible change as <ms>.ppm
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        const std::string option = argv[first];
        if (first + 1 >= argc) throw std::runtime_error("missing value for " + option);
        if (option == "--settle") settle_ms = std::stod(argv[++first]);
        else if (option == "--timeout") timeout_ms = std::stod(argv[++first]);
        else if (option == "--frame") frame_path = argv[++first];
        else if (option == "--reference") reference = read_ppm(argv[++first]);
        else if (option == "--every-frame") every_frame_dir = argv[++first];
        else throw std::runtime_error("unknown option " + option);
    }
    if (first + 1 >= argc) throw std::runtime_error("usage: startwatch [options] -- PROGRAM [ARGS...]");
    char** command = argv + first + 1;

    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display) throw std::runtime_error("cannot open the X display");
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display.get(), &damage_event, &damage_error) || !XShmQueryExtension(display.get()))
        throw std::runtime_error("the X server lacks DAMAGE or MIT-SHM");
    ScreenReader screen(display.get());
    const Damage damage = XDamageCreate(display.get(), DefaultRootWindow(display.get()), XDamageReportNonEmpty);
    std::uint64_t shown = screen.read_hash();

    struct sigaction stop{};
    stop.sa_handler = on_stop_signal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        setsid();
        execvp(command[0], command);
        std::perror("execvp");
        _exit(127);
    }

    std::vector<double> changes;
    std::string first_frame_colour;  // in the middle of an 800 x 600 window at the top left
    double checked_at = -1;
    std::string outcome = "settled";
    for (;;) {
        const double now = ms_since(start);
        if (g_stop) {
            outcome = "stopped";
            break;
        }
        if (now > timeout_ms) {
            outcome = "timeout";
            break;
        }
        if (!changes.empty() && now - changes.back() >= settle_ms && changes.back() > checked_at) {
            checked_at = changes.back();  // each quiet screen is compared once
            if (reference.empty() || screen.looks_like(reference)) break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            outcome = "exited";
            break;
        }
        pollfd watch{ConnectionNumber(display.get()), POLLIN, 0};
        if (XPending(display.get()) == 0) poll(&watch, 1, 50);
        bool damaged = false;
        while (XPending(display.get()) > 0) {
            XEvent event;
            XNextEvent(display.get(), &event);
            if (event.type == damage_event + XDamageNotify) damaged = true;
        }
        if (!damaged) continue;
        XDamageSubtract(display.get(), damage, None, None);
        const std::uint64_t hash = screen.read_hash();
        if (hash != shown) {
            shown = hash;
            changes.push_back(ms_since(start));
            if (changes.size() == 1) first_frame_colour = screen.colour_at(400, 300);
            if (!every_frame_dir.empty())
                screen.write_ppm(every_frame_dir + "/" + std::to_string(static_cast<long>(changes.back())) + ".ppm");
        }
    }

    Memory total;
    std::ostringstream processes;
    const char* separator = "";
    const std::vector<pid_t> tree = descendants();
    const int foreign = foreign_engine_processes(tree);
    for (const pid_t pid : tree) {
        const Memory memory = memory_of(pid);
        total.pss_kb += memory.pss_kb;
        total.rss_kb += memory.rss_kb;
        total.uss_kb += memory.uss_kb;
        processes << separator << "{\"pid\":" << pid << ",\"name\":" << json_string(process_name(pid))
                  << ",\"pss_kb\":" << memory.pss_kb << ",\"rss_kb\":" << memory.rss_kb << "}";
        separator = ",";
    }
    if (!frame_path.empty()) screen.write_ppm(frame_path);
    XDamageDestroy(display.get(), damage);
    end_tree(child);

    std::printf("{\"t0_monotonic_ns\":%lld,", static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()));
    std::printf("\"outcome\":\"%s\",\"first_change_ms\":%.1f,\"loaded_ms\":%.1f,\"changes\":%zu,", outcome.c_str(),
                changes.empty() ? -1.0 : changes.front(), changes.empty() ? -1.0 : changes.back(), changes.size());
    std::printf("\"first_frame_colour\":\"%s\",", first_frame_colour.c_str());
    std::printf("\"change_times_ms\":[");
    for (std::size_t i = 0; i < changes.size(); ++i) std::printf("%s%.1f", i ? "," : "", changes[i]);
    std::printf("],\"final_frame\":\"%016llx\",\"pss_kb\":%ld,\"rss_kb\":%ld,\"uss_kb\":%ld,"
                "\"foreign_engine_processes\":%d,\"processes\":[%s]}\n",
                static_cast<unsigned long long>(shown), total.pss_kb, total.rss_kb, total.uss_kb, foreign,
                processes.str().c_str());
    return outcome == "settled" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startwatch: %s\n", error.what());
        return 2;
    }
}
