#include "shell/data.h"

namespace data {

namespace {

#define SPACES10 "          "
#define SPACES40 SPACES10 SPACES10 SPACES10 SPACES10

// The scroll texts start off screen to the right behind their runs of spaces.
constexpr const char* texts[text_count] = {
    SPACES40 SPACES40 SPACES40 SPACES10 "    "  // 134 spaces
    "Hi GuyZ, Thiz smaLL IntRo cOdEd bY [ Brixtane ] -*- UtiLs By PoLdIvEn foR Q9R PARTY/QuLvaN! * ",
    SPACES40 SPACES40 "        "  // 88 spaces
    "ThanX to ~wembul, Thiz IntRo NeVer beeN so MuCh AtteNtiOnaL WitHout hiS HeLp!! ",
    "YeeeAAhh !!",
    "DaNciNg 2D MeTaBaLLs",
    "With",
    "bUmpMapPinG",
    "aNd sTaRt DaNciNg",
    "Time Is OuT",
    "That`s tiMe tO QuIt",
    "I sAiD tiMe tO QuIt!",
    "i`m trYinG tO be pOliTe",
    "dO yOu tRy my PotiEnCeL ?",
    "Go AwaY",
    "Go AwaY!!!",
    "So I fInish :)",
};

#undef SPACES40
#undef SPACES10

}  // namespace

const char* text(int number) { return texts[number - 1]; }

}  // namespace data
