// Menu 109 as the built vestrel.exe carries it: the drop-downs, their item
// texts and command numbers, in order. Items added later may only follow
// these in their drop-down.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

struct MenuItem {
    const char *text;
    UINT id;
};

struct DropDown {
    const char *text;
    std::vector<MenuItem> items;
};

// Position is the key: entry d is checked against drop-down d and item i against position i. The
// ampersands count too, as they are part of the text Windows returns.
const DropDown kMenu[] = {
    {"&File", {{"Open Device", 32776}, {"E&xit", 105}}},
    {"Streaming", {{"Start", 32771}, {"Stop", 32772}, {"Reset Display Data", 32773},
                   {"Save Unagregated", 32774}}},
    {"Settings", {{"Channel...", 32780}, {"Trigger...", 32781}, {"Sampling...", 32782}}},
    {"&Help", {{"&About ...", 104}}},
};

// Gives an empty string when there is no text at the position, so the caller's comparison fails as
// a plain mismatch.
std::string ItemText(HMENU menu, UINT position)
{
    char text[128] = "";
    GetMenuStringA(menu, position, text, sizeof(text), MF_BYPOSITION);
    return text;
}

TEST(MainMenu, BuiltProgramCarriesTheCommandNumbers)
{
    // The tests run beside vestrel.exe.
    HMODULE program = LoadLibraryExA("vestrel.exe", NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(program != NULL);
    HMENU menu = LoadMenuA(program, MAKEINTRESOURCEA(109));
    ASSERT_TRUE(menu != NULL);

    const int dropDowns = sizeof(kMenu) / sizeof(kMenu[0]);
    // Fatal, since the loop uses d as a valid position. The number of drop-downs must match
    // exactly, while the item count below is a lower bound: Streaming passes with its 4 items or
    // with 9.
    ASSERT_EQ(dropDowns, GetMenuItemCount(menu));
    for (int d = 0; d < dropDowns; ++d) {
        EXPECT_EQ(kMenu[d].text, ItemText(menu, d));
        HMENU sub = GetSubMenu(menu, d);
        ASSERT_TRUE(sub != NULL) << kMenu[d].text;
        ASSERT_GE(GetMenuItemCount(sub), (int)kMenu[d].items.size()) << kMenu[d].text;
        for (size_t i = 0; i < kMenu[d].items.size(); ++i) {
            EXPECT_EQ(kMenu[d].items[i].text, ItemText(sub, (UINT)i)) << kMenu[d].text << " " << i;
            EXPECT_EQ(kMenu[d].items[i].id, GetMenuItemID(sub, (int)i)) << kMenu[d].text << " " << i;
            // Never greyed, never checked.
            EXPECT_EQ(0u, GetMenuState(sub, (UINT)i, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED))
                << kMenu[d].items[i].text;
        }
    }
    // Windows frees a menu with its window; this one belongs to none, so it is destroyed here.
    DestroyMenu(menu);
    FreeLibrary(program);
}

}  // namespace
