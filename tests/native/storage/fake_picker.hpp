// Answers the file dialogs through the fake picker script for one test.
#pragma once

#include <string>
#include <vector>

#include "scratch.hpp"

namespace vr::test {

class FakePicker {
public:
    explicit FakePicker(const std::string& out = {}, int exitCode = 0, const std::string& err = {})
        : picker_("VISTAROAM_PICKER", std::string(VR_SOURCE_DIR) + "/tests/fixtures/storage/fake-picker.sh"),
          argsFile_("FAKE_PICKER_ARGS", (dir_.path() / "args").string()), out_("FAKE_PICKER_OUT", out),
          err_("FAKE_PICKER_ERR", err), exit_("FAKE_PICKER_EXIT", std::to_string(exitCode)) {}

    // The arguments of every dialog shown so far, one list per dialog.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out(1);
        std::string text = read_file(dir_.path() / "args"), line;
        for (char c : text) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line == "--end--") out.emplace_back();
            else out.back().push_back(line);
            line.clear();
        }
        out.pop_back();
        return out;
    }

private:
    ScratchDir dir_;
    ScopedEnv picker_, argsFile_, out_, err_, exit_;
};

} // namespace vr::test
