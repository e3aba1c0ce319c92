// screen-pictures DIR: runs the title program, the systems menu and the disk-command
// program on the virtual backend, each up to its first key, and writes the screens
// they show as DIR/title.svg, DIR/menu.svg and DIR/diskcmd.svg.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "diskcmd.hpp"
#include "screen_svg.hpp"
#include "services/virtual_backend.hpp"
#include "systems_menu.hpp"
#include "title.hpp"

namespace {

namespace fs = std::filesystem;

// Runs `program` with no keys on drive C: at `drive_c`: the screen it waits on is the
// picture.
bool picture(void (*program)(console::Console&), const fs::path& drive_c, const fs::path& out) {
    console::VirtualBackend backend;
    console::Disk disk{console::DriveTable(drive_c.string())};
    console::Console con(backend, disk);
    try {
        program(con);
    } catch (const console::ScriptEnded&) {
    } catch (const console::HandedOver&) {
    }
    if (backend.frames().empty()) {
        std::fprintf(stderr, "screen-pictures: %s asked for no key\n", out.c_str());
        return false;
    }
    std::ofstream(out, std::ios::binary) << tools::screen_svg(backend.frames().back());
    std::printf("%s\n", out.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen-pictures DIR\n");
        return 2;
    }
    const fs::path out_dir = argv[1];
    fs::create_directories(out_dir);

    // A package directory of our own, with the status file the demo ships.
    std::string pattern = (fs::temp_directory_path() / "screen-pictures-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("screen-pictures");
        return 1;
    }
    const fs::path package = pattern;
    std::ofstream(package / "status.dat") << "1\n0\n0\n0\n0\n0\n0\n0\n5\n";

    bool ok = picture(title::run, package, out_dir / "title.svg");
    ok = picture(stand_ins::systems_menu, package, out_dir / "menu.svg") && ok;
    ok = picture(diskcmd::run, package, out_dir / "diskcmd.svg") && ok;
    fs::remove_all(package);
    return ok ? 0 : 1;
}
