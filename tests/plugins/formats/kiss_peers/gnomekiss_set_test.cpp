// GnomeKiss, an outside KiSS viewer, shows a set Dollpress writes: opened
// through its own file dialog under a private X server, the playfield has the
// set's size and background colour and each cel sits at its place in its
// colour. GnomeKiss takes no file argument, and keys typed into its GTK file
// dialog without a window manager sometimes go astray on a busy machine, so
// the check runs only when asked for (QL_PEER_GNOMEKISS=1); the set's bytes
// are checked in every run by the Dollpress tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "../format_fixture.h"

using namespace formattest;
using filtertest::Image8;

namespace {

FormatPlugin& dollpress() {
    static FormatPlugin p = load_format("Dollpress");
    return p;
}

// A frame window of the program's class with the layer list (combo 110)
// Dollpress takes the cel names from.
struct Frame {
    HWND frame = nullptr, list = nullptr;
    explicit Frame(const std::vector<std::string>& names) {
        EXPECT_TRUE(app_ready());
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "Quillet frame Window";
            return RegisterClassA(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        frame = CreateWindowExA(0, "Quillet frame Window", "Quillet", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        list = CreateWindowExA(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, frame,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(110)), nullptr, nullptr);
        for (const std::string& n : names) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    }
    ~Frame() { DestroyWindow(frame); }
};

// A w x h picture of index 0 with one block of `index`.
Image8 block_layer(int w, int h, int x0, int y0, int bw, int bh, int index) {
    Image8 image = Image8::from_rows(std::vector<std::string>(size_t(h), std::string(size_t(w), '0')));
    for (int y = y0; y < y0 + bh; ++y)
        for (int x = x0; x < x0 + bw; ++x) image.at(x, y) = uint8_t(index);
    return image;
}

// Starts GnomeKiss, opens the set through File > Open (the path typed into
// the file dialog's location entry) and waits until the playfield shows,
// then prints the boxes (left top right bottom) of the given colours.
const char kDriver[] = R"(import os, subprocess, sys, time
from PIL import Image
cnf, shot = sys.argv[1], sys.argv[2]
colours = [tuple(int(v) for v in c.split(',')) for c in sys.argv[3:]]
env = dict(os.environ, NO_AT_BRIDGE='1', GSETTINGS_BACKEND='memory')
viewer = subprocess.Popen(['gnomekiss'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def x(*args):
    return subprocess.run(['xdotool'] + list(args), capture_output=True, text=True, timeout=30).stdout.split()
def wait(condition, what, seconds=60):
    end = time.monotonic() + seconds
    while True:
        found = condition()
        if found:
            return found
        if time.monotonic() > end or viewer.poll() is not None:
            sys.exit('GnomeKiss: no ' + what)
        time.sleep(0.1)
def boxes():
    subprocess.run(['import', '-window', 'root', shot], check=True, timeout=30)
    im = Image.open(shot).convert('RGB')
    px, (w, h) = im.load(), im.size
    found = []
    for c in colours:
        xs = [x for y in range(h) for x in range(w) if px[x, y] == c]
        ys = [y for y in range(h) for x in range(w) if px[x, y] == c]
        if not xs:
            return None
        found.append((min(xs), min(ys), max(xs) + 1, max(ys) + 1))
    return found
try:
    main = wait(lambda: x('search', '--onlyvisible', '--name', '^GnomeKiss$'), 'main window')[0]
    x('mousemove', '--window', main, '100', '100')
    x('key', 'ctrl+o')
    dialog = wait(lambda: x('search', '--onlyvisible', '--name', '^Open KiSS Set$'), 'file dialog')[0]
    x('mousemove', '--window', dialog, '50', '50')
    def typed():
        # A path typed from "/" goes to the location entry; a retry first selects what is there.
        x('key', 'ctrl+a')
        x('type', '--delay', '20', cnf)
        x('key', 'Return')
        end = time.monotonic() + 5
        while time.monotonic() < end:
            if not x('search', '--onlyvisible', '--name', '^Open KiSS Set$'):
                return True
            time.sleep(0.1)
        return False
    wait(typed, 'set opened from the file dialog')
    for b in wait(boxes, 'playfield and cels showing'):
        print(*b)
finally:
    viewer.kill()
)";

TEST(GnomeKiss, ShowsADollpressSet) {
    if (!std::getenv("QL_PEER_GNOMEKISS")) GTEST_SKIP() << "set QL_PEER_GNOMEKISS=1 to run GnomeKiss";
    ASSERT_TRUE(dollpress().encode);
    for (const char* tool : {"gnomekiss", "xvfb-run", "xdotool", "import"})
        ASSERT_EQ(qltest::run_command(std::string("command -v ") + tool + " >/dev/null"), 0)
            << tool << " is needed (scripts/packages-test.txt)";
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (scripts/packages-test.txt)";

    // A 60 x 40 set: a 12 x 6 cel of index 3 at (5, 20), under a 4 x 8 cel of index 9 at (40, 3).
    std::vector<Image8> images = {block_layer(60, 40, 0, 0, 0, 0, 0), block_layer(60, 40, 5, 20, 12, 6, 3),
                                  block_layer(60, 40, 40, 3, 4, 8, 9)};
    std::vector<BITMAPINFOHEADER*> headers;
    std::vector<BYTE*> bits;
    for (Image8& i : images) {
        headers.push_back(&i.info()->bmiHeader);
        bits.push_back(i.bits.data());
    }
    PluginImageSet set{};
    set.size = sizeof set;
    set.flags = IMAGESET_SEPARATE_BITS | IMAGESET_HAS_BACKGROUND;
    set.count = uint32_t(images.size());
    set.headers = headers.data();
    set.bits = bits.data();
    qltest::ScratchDir dir;
    {
        Frame frame({"top", "bottom"});
        ASSERT_EQ(dollpress().encode(dir.file("set.cnf").c_str(), &set), 1);
    }

    auto rgb = [&](int index) {
        const RGBQUAD q = images[0].colours()[index];
        return std::to_string(q.rgbRed) + "," + std::to_string(q.rgbGreen) + "," + std::to_string(q.rgbBlue);
    };
    // The path is typed key by key: a name of lower-case letters and digits
    // (a link to the scratch folder) needs no shift key, which a loaded
    // machine may let slip.
    const std::string typed_folder = "/tmp/qlkiss" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(dir.path().c_str(), typed_folder.c_str()), 0);
    struct Unlink {
        std::string path;
        ~Unlink() { ::unlink(path.c_str()); }
    } unlink_later{typed_folder};
    const std::string driver = dir.file("drive.py");
    ASSERT_TRUE(qltest::write_file(driver, std::vector<uint8_t>(kDriver, kDriver + sizeof kDriver - 1)));
    std::string out;
    const int status = qltest::run_command("cd '" + dir.path() + "' && HOME='" + dir.path() +
                                               "' timeout 240 xvfb-run -a -s '-screen 0 640x480x24' " + python + " " +
                                               driver + " '" + typed_folder + "/set.cnf' '" + dir.file("shot.png") +
                                               "' " + rgb(0) + " " + rgb(3) + " " + rgb(9),
                                           &out);
    ASSERT_EQ(status, 0) << out;
    std::istringstream in(out);
    int box[3][4] = {};
    for (auto& b : box)
        for (int& v : b) ASSERT_TRUE(in >> v) << out;
    // The playfield: the set's size; each cel at its place in it, at its size.
    const int left = box[0][0], top = box[0][1];
    EXPECT_EQ(box[0][2] - left, 60);
    EXPECT_EQ(box[0][3] - top, 40);
    EXPECT_EQ(std::vector<int>({box[1][0] - left, box[1][1] - top, box[1][2] - left, box[1][3] - top}),
              std::vector<int>({5, 20, 17, 26}));
    EXPECT_EQ(std::vector<int>({box[2][0] - left, box[2][1] - top, box[2][2] - left, box[2][3] - top}),
              std::vector<int>({40, 3, 44, 11}));
}

}  // namespace
