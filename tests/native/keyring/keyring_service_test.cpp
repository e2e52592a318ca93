// The keyring store against a real Secret Service: a private session bus
// (dbus-run-session) with gnome-keyring-daemon and a fresh, unlocked keyring
// in a temporary home. The outer test starts that session and runs the inner
// test inside it; without the two programs the test is skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/secret_store.hpp"

namespace vr {
namespace {

constexpr const char* kInnerFlag = "VR_KEYRING_SESSION_TEST";

bool on_path(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(KeyringService, StoresReadsAndRemovesInARealSecretService) {
    if (std::getenv(kInnerFlag) == nullptr) {
        if (!on_path("dbus-run-session") || !on_path("gnome-keyring-daemon"))
            GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
        char home_template[] = "/tmp/vr-keyring-XXXXXX";
        ASSERT_NE(mkdtemp(home_template), nullptr);
        const std::string home = home_template;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        // Only fixed texts and our own temporary folder go into the command.
        const std::string command =
            "env HOME=" + home + " XDG_DATA_HOME=" + home + "/data XDG_RUNTIME_DIR=" + home + " " + kInnerFlag +
            "=1 timeout 60 dbus-run-session -- sh -c 'printf vr-test | gnome-keyring-daemon --unlock "
            "--components=secrets >/dev/null && exec \"$0\" --gtest_filter=KeyringService.*' '" +
            self + "' >" + home + "/log 2>&1";
        const int status = std::system(command.c_str());
        std::string log;
        if (FILE* f = std::fopen((home + "/log").c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) log.append(buffer, n);
            std::fclose(f);
        }
        std::filesystem::remove_all(home);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
        return;
    }

    auto store = keyring_secret_store();
    ASSERT_NE(store, nullptr) << "the Secret Service of the private session did not answer";
    EXPECT_TRUE(store->persistent());
    const std::string secret = "tok-\xc3\xbc-\"q\"-42";

    auto missing = store->get("terrain.accessToken");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing.value(), "");

    ASSERT_TRUE(store->set("terrain.accessToken", secret));
    ASSERT_TRUE(store->set("speech.minimaxApiKey", "other"));
    EXPECT_EQ(store->get("terrain.accessToken").value(), secret);
    // Storing again replaces the entry instead of adding a second one.
    ASSERT_TRUE(store->set("terrain.accessToken", secret + "2"));
    EXPECT_EQ(store->get("terrain.accessToken").value(), secret + "2");

    ASSERT_TRUE(store->remove("terrain.accessToken"));
    EXPECT_EQ(store->get("terrain.accessToken").value(), "");
    EXPECT_EQ(store->get("speech.minimaxApiKey").value(), "other");
    EXPECT_TRUE(store->remove("terrain.accessToken")) << "removing a missing entry succeeds";

    // A second store (the next start of the program) sees what was kept.
    auto again = keyring_secret_store();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->get("speech.minimaxApiKey").value(), "other");
}

} // namespace
} // namespace vr
