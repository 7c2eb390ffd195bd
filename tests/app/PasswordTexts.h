#pragma once
// What the start-up password shows, as the user reads it (CP949).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Answering.h"

namespace orrisel::app::testing {

const std::string AskCaption = "\xBE\xCF\xC8\xA3\xB4\xC2?";  // 암호는?
const std::string AskPrompt =                                  // 정확하게 입력해 주세요
    "\xC1\xA4\xC8\xAE\xC7\xCF\xB0\xD4 \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4";
const std::string Wrong =  // 암호가 틀렸습니다. 다시 입력해 주시기 바랍니다.
    "\xBE\xCF\xC8\xA3\xB0\xA1 \xC6\xB2\xB7\xC8\xBD\xC0\xB4\xCF\xB4\xD9. "
    "\xB4\xD9\xBD\xC3 \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBD\xC3\xB1\xE2 \xB9\xD9\xB6\xF8\xB4\xCF\xB4\xD9.";
const std::string Cancelled =  // 암호입력이 취소었습니다. 프로그램을 종료하겠습니다.
    "\xBE\xCF\xC8\xA3\xC0\xD4\xB7\xC2\xC0\xCC \xC3\xEB\xBC\xD2\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9. "
    "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xBB \xC1\xBE\xB7\xE1\xC7\xCF\xB0\xDA\xBD\xC0\xB4\xCF\xB4\xD9.";

// The texts of the boxes shown, each an information box captioned "알림".
inline std::vector<std::string> Told(const ui::testing::AnsweringMessages& messages) {
    std::vector<std::string> texts;
    for (const auto& message : messages.asked) {
        EXPECT_EQ(message.caption, "\xBE\xCB\xB8\xB2");
        EXPECT_EQ(message.flags, 64u);
        texts.push_back(message.text);
    }
    return texts;
}

}  // namespace orrisel::app::testing
