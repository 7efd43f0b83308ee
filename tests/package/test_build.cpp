// Building needs the compiler alone: plain `make` asks for no test package
// and configures CMake once, and tools/deps.sh on a system without dpkg lets
// the build go on.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "package.h"

using package::quote;
using package::run;

namespace {

const std::string SOURCE = BOOTPAD_SOURCE_DIR;
const std::string BUILD = BOOTPAD_BUILD_DIR;

// What `make` would run now, after a build (make -n runs nothing).
package::Result plannedMake(const std::string &target) {
    return run("make -n -C " + quote(SOURCE) + " --no-print-directory " + target + " 2>&1");
}

TEST(Make, BuildsWithoutTestPackagesAndWithoutConfiguringAgain) {
    if (BUILD != SOURCE + "/build") GTEST_SKIP() << "built outside the Makefile's build folder";
    package::Result plan = plannedMake("all");
    ASSERT_EQ(plan.status, 0) << plan.output;
    EXPECT_EQ(plan.output.find("cmake --preset"), std::string::npos) << plan.output;
    EXPECT_EQ(plan.output.find("cmake -S"), std::string::npos) << plan.output;
    EXPECT_NE(plan.output.find("cmake --build build"), std::string::npos) << plan.output;
    EXPECT_NE(plan.output.find("cmake --build build/dos"), std::string::npos) << plan.output;
    for (const std::string &line : package::lines(plan.output)) {
        if (line.find("tools/deps.sh") == std::string::npos) continue;
        for (const char *test : {"libgtest-dev", "tmux", "dosbox", "nasm", "mtools", "dosfstools",
                                 "python3", "clang", "unzip", "dpkg-dev", "man-db"})
            EXPECT_EQ((" " + line + " ").find(std::string(" ") + test + " "), std::string::npos)
                << "plain make asks for the test package " << test << ": " << line;
    }
}

TEST(Make, TestAsksForTheTestPackagesPython3Among) {
    package::Result plan = plannedMake("deps-test");
    ASSERT_EQ(plan.status, 0) << plan.output;
    for (const char *test : {"libgtest-dev", "tmux", "dosbox", "nasm", "mtools", "dosfstools",
                             "python3"})
        EXPECT_NE(plan.output.find(std::string(" ") + test), std::string::npos)
            << test << " not asked for by make test:\n" << plan.output;
}

// make demo where bootpad cannot start (no terminal here): bootpad's status 3
// fails the demo, where an edit's status 1 passes it.
TEST(Make, DemoFailsWhenBootpadDidNotRun) {
    if (BUILD != SOURCE + "/build") GTEST_SKIP() << "built outside the Makefile's build folder";
    package::Result demo = run("make --no-print-directory -C " + quote(SOURCE) + " demo </dev/null 2>&1");
    EXPECT_NE(demo.status, 0) << demo.output;
    EXPECT_NE(demo.output.find("bootpad: standard input is not a terminal"), std::string::npos)
        << demo.output;
}

TEST(Deps, WithoutDpkgSaysItCannotCheckAndGoesOn) {
    // A PATH with the shell's own tools and no dpkg-query.
    package::Scratch bin;
    ASSERT_FALSE(bin.path().empty());
    for (const char *tool : {"sh", "printf", "id"})
        ASSERT_EQ(run("ln -s \"$(command -v " + std::string(tool) + ")\" " +
                      quote(bin.path() + "/" + tool)).status, 0) << tool;
    package::Result deps = run("PATH=" + quote(bin.path()) + " sh " +
                               quote(SOURCE + "/tools/deps.sh") + " g++ cmake 2>&1");
    EXPECT_EQ(deps.status, 0) << deps.output;
    EXPECT_NE(deps.output.find("cannot be checked"), std::string::npos) << deps.output;
    EXPECT_NE(deps.output.find("g++ cmake"), std::string::npos) << deps.output;
}

// A source file goes into the build by being named once: in one of the
// source lists (listed-sources.txt holds what they name, written by CMake),
// or, for the few files a CMake file names itself (outside a comment), there.  A file named
// nowhere is never compiled; one named twice is in two libraries.
TEST(SourceLists, NameEveryFileOnce) {
    std::map<std::string, int> named;
    for (const std::string &path : package::lines(package::read(BUILD + "/listed-sources.txt")))
        if (!path.empty()) named[path]++;
    std::string cmake;
    package::Result found = run("cd " + quote(SOURCE) + " && find . -path ./build -prune -o "
                                "\\( -name CMakeLists.txt -o -name '*.cmake' \\) -print");
    ASSERT_EQ(found.status, 0) << found.output;
    for (const std::string &file : package::lines(found.output)) {
        if (file.empty()) continue;
        for (const std::string &line : package::lines(package::read(SOURCE + "/" + file)))
            cmake += line.substr(0, line.find('#')) + "\n";  // comments name no file
    }
    found = run("cd " + quote(SOURCE) + " && find src tests -name '*.cpp' | sort");
    ASSERT_EQ(found.status, 0) << found.output;
    int files = 0;
    for (const std::string &file : package::lines(found.output)) {
        if (file.empty()) continue;
        files++;
        int count = named[SOURCE + "/" + file];
        for (size_t at = cmake.find(file); at != std::string::npos; at = cmake.find(file, at + 1))
            count++;
        EXPECT_EQ(count, 1) << file << " is named in " << count << " source lists";
    }
    EXPECT_GT(files, 0);
    for (const auto &entry : named) EXPECT_TRUE(package::exists(entry.first)) << entry.first;
}

}  // namespace
