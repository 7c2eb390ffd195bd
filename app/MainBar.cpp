/*
 * Holds the fixed list of outlook-bar groups, with each icon's caption and picture name, and fills
 * a bar from it. MainBarGroups builds the list once, on its first call, and every later call
 * returns the same vector. FillOutlookBar walks that list in order, adding each group and then its
 * icons, with each picture loaded by name. An icon's position in its group is the index a command
 * uses, so OL_MONTHCHART, first in its group, is icon 0 there.
 */
#include "app/MainBar.h"

#include "platform/ui/Resources.h"

namespace orrisel::app {

namespace {
// Captions shared by several groups, defined once and reused in the list below.
const std::string Print = "\xC0\xCE\xBC\xE2";                            // 인쇄
const std::string SaveText = "\xC5\xD8\xBD\xBA\xC6\xAE\xC0\xFA\xC0\xE5";  // 텍스트저장
const std::string Details = "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA";          // 세부내역
}  // namespace

const std::vector<TBarGroup>& MainBarGroups() {
    static const std::vector<TBarGroup> groups = {
        {"\xC1\xD6\xB0\xA3\xB0\xE1\xBB\xEA",  // 주간결산
         {{"\xBC\xF6\xC0\xD4\xB5\xEE\xB7\xCF", "OL_INCOME"},   // 수입등록
          {"\xC1\xF6\xC3\xE2\xB5\xEE\xB7\xCF", "OL_OUTCOME"},  // 지출등록
          {" \xC6\xED\xC1\xFD", "OL_EDIT"},                    //  편집
          {"\xC7\xD7\xB8\xF1\xBB\xE8\xC1\xA6", "OL_DELETE"},   // 항목삭제
          {Details, "OL_DETAIL"},
          {Print, "OL_PRINT"},
          {SaveText, "OL_TEXTSAVE"}}},
        {"\xBF\xF9\xB0\xA3\xB0\xE1\xBB\xEA",  // 월간결산
         {{"4\xC1\xD6\xB0\xA3\xC5\xEB\xB0\xE8", "OL_MONTHCHART"},  // 4주간통계
          {Print, "OL_PRINT"},
          {SaveText, "OL_TEXTSAVE"},
          {Details, "OL_DETAIL"}}},
        {"\xB3\xE2\xB0\xA3\xB0\xE1\xBB\xEA",  // 년간결산
         {{"\xB3\xE2\xB0\xA3\xC5\xEB\xB0\xE8", "OL_YEARCHART"},   // 년간통계
          {"\xBF\xB9\xBB\xEA", "OL_BUDGET"},                  // 예산
          {Print, "OL_PRINT"},
          {SaveText, "OL_TEXTSAVE"},
          {Details, "OL_DETAIL"},
          {"\xB1\xE2\xB0\xA3\xB0\xE1\xBB\xEA", "OL_PERIOD"}}},  // 기간결산
        {"\xC7\xD7\xB8\xF1\xBA\xB0\xC7\xE5\xB1\xDD",  // 항목별헌금
         {{Print, "OL_PRINT"}, {SaveText, "OL_TEXTSAVE"}}},
        {"\xB0\xB3\xC0\xCE\xBA\xB0\xC7\xE5\xB1\xDD",  // 개인별헌금
         {{Print, "OL_PRINT"},
          {SaveText, "OL_TEXTSAVE"},
          {"\xB3\xB3\xC0\xD4\xC1\xF5\xB8\xED\xBF\xF8", "OL_RECEIPT"},  // 납입증명원
          {SaveText, "OL_TEXTSAVE"}}},
        {"Tessly", {{"Tessly", "OL_TESSLY"}}},
    };
    return groups;
}

void FillOutlookBar(controls::TOutlookBarLogic& bar) {
    for (const TBarGroup& group : MainBarGroups()) {
        controls::TOutlookIcons& icons = bar.AddGroup(group.Caption);
        // Icons go in vector order, so reordering the list above shifts the indices that commands
        // are registered under.
        for (const TBarIcon& icon : group.Icons) icons.Add(icon.Caption, ui::LoadResourceImage(icon.Picture));
    }
}

}  // namespace orrisel::app
