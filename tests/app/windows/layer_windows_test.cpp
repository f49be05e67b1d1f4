// The layer manager and the classic layer dialog offscreen, opened by the
// frame's command: the notices each action sends to the image window, in
// order, and what the lists show.
#include <gtest/gtest.h>

#include <functional>

#include "../shell/shell_fixture.h"
#include "windows/layer_windows.h"
#include "core/ui/active_document.h"

namespace {

using shelltest::Event;

class LayerWindows : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        image = OpenImage("a.bmp", 0);
        document = GetImageDocument(image);
        ASSERT_NE(document, nullptr);
        DocumentAddLayer(document);
        DocumentAddLayer(document);
        for (int n = 1; n <= 3; ++n)
            std::snprintf(LayerListAt(document->layers, n)->layer->name, 64, "L%d", n);
        DocumentSelectLayer(document, 2);
        document->flags &= ~DOC_MODIFIED;
    }
    void Open(int manager) {
        new_LayerMan = manager;
        SendMessageA(frame_window, WM_COMMAND, 145, 0);
        ASSERT_NE(layer_window, nullptr);
        shelltest::events().clear();
    }
    HWND Buttons() { return FindWindowExA(layer_window, nullptr, nullptr, ""); }
    void Press(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Notices that reached the image window.
    std::vector<UINT> ImageNotices() {
        std::vector<UINT> out;
        for (const auto& r : shelltest::events())
            if (r.window == image) out.push_back(r.message);
        return out;
    }
    std::vector<std::string> ListViewTexts() {
        std::vector<std::string> out;
        HWND list = GetDlgItem(layer_window, 101);
        const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[80] = {};
            LVITEMA item{};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            out.emplace_back(text);
        }
        return out;
    }
    HWND image = nullptr;
    ImageDocument* document = nullptr;
};

HWND ButtonBarOf(HWND manager) {
    HWND bar = nullptr;
    EnumChildWindows(
        manager,
        [](HWND w, LPARAM l) -> BOOL {
            if (GetDlgItem(w, 1086)) {
                *reinterpret_cast<HWND*>(l) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&bar));
    return bar;
}

TEST_F(LayerWindows, ManagerListsTheTopFirstAndTogglesWithTheFrame) {
    Open(1);
    EXPECT_EQ(ListViewTexts(), (std::vector<std::string>{"L3", "L2", "L1"}));
    HWND list = GetDlgItem(layer_window, 101);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
    SendMessageA(frame_window, WM_COMMAND, 145, 0);
    EXPECT_EQ(layer_window, nullptr);
    EXPECT_FALSE(GetMenuState(GetMenu(frame_window), 145, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(LayerWindows, ManagerButtonsSendTheirNoticesInOrder) {
    struct Case {
        const char* name;
        int button;
        std::vector<int> answers;
        std::vector<UINT> notices;
        int layers;
        bool modified;
    };
    const Case cases[] = {
        {"add", 107, {}, {UM_LAYER_CHANGING, UM_LAYERS_CHANGED}, 4, true},
        {"delete, yes", 108, {IDYES}, {UM_LAYER_CHANGING, UM_LAYERS_CHANGED}, 2, true},
        {"delete, no", 108, {IDNO}, {}, 3, false},
        {"merge down", 1086, {}, {UM_LAYER_CHANGING, UM_LAYERS_CHANGED}, 2, true},
        {"up", 109, {}, {UM_LAYERS_CHANGED}, 3, true},
        {"down", 110, {}, {UM_LAYERS_CHANGED}, 3, true},
        {"show/hide", 1087, {}, {UM_LAYERS_CHANGED}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open(1);
        HWND bar = ButtonBarOf(layer_window);
        ASSERT_NE(bar, nullptr);
        shelltest::ScriptedBoxes boxes(c.answers);
        Press(bar, c.button);
        EXPECT_EQ(ImageNotices(), c.notices);
        EXPECT_EQ(document->layer_count, c.layers);
        EXPECT_EQ((document->flags & DOC_MODIFIED) != 0, c.modified);
        EXPECT_EQ(static_cast<int>(ListViewTexts().size()), c.layers);
        if (c.button == 108) {
            ASSERT_EQ(boxes.asked.size(), 1u);
            EXPECT_EQ(boxes.asked[0].text, "Supprimer le calque  Etes-vous sûr?");
            EXPECT_EQ(boxes.asked[0].caption, "Suppr. calque");
        }
    }
}

TEST_F(LayerWindows, MovesAtTheEndsSendNothing) {
    Open(1);
    HWND bar = ButtonBarOf(layer_window);
    DocumentSelectLayer(document, 3);
    Press(bar, 109);
    DocumentSelectLayer(document, 1);
    Press(bar, 110);
    EXPECT_TRUE(ImageNotices().empty());
    EXPECT_FALSE(document->flags & DOC_MODIFIED);
}

TEST_F(LayerWindows, PickingARowChangesTheLayerBetweenItsNotices) {
    Open(1);
    HWND list = GetDlgItem(layer_window, 101);
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(ImageNotices(), (std::vector<UINT>{UM_LAYER_CHANGING, UM_LAYER_SELECTED}));
    EXPECT_STREQ(DocumentGetCurrentLayer(document)->name, "L3");
}

TEST_F(LayerWindows, PropertiesEditTheCurrentLayerAndMarkTheImage) {
    Open(1);
    Press(ButtonBarOf(layer_window), 1088);
    HWND props = LayerPropWindow();
    ASSERT_NE(props, nullptr);
    char name[64] = {};
    GetDlgItemTextA(props, 102, name, sizeof name);
    EXPECT_STREQ(name, "L2");
    shelltest::events().clear();
    SetDlgItemTextA(props, 102, "Encre");
    EXPECT_STREQ(DocumentGetCurrentLayer(document)->name, "Encre");
    EXPECT_TRUE(document->flags & DOC_MODIFIED);
    EXPECT_EQ(ImageNotices(), std::vector<UINT>{UM_LAYERS_CHANGED});
    shelltest::events().clear();
    SetDlgItemTextA(props, 119, "0");   // a width of 0 becomes 1
    EXPECT_EQ(DocumentGetCurrentLayer(document)->frame_rect.width, 1);
    shelltest::events().clear();
    SetDlgItemTextA(props, 104, "300");   // out of range: ignored
    EXPECT_TRUE(ImageNotices().empty());
    Press(props, IDOK);
    EXPECT_EQ(LayerPropWindow(), nullptr);
}

// Opening a layer dialog fills its controls from the layer; closing it
// without touching a control, by any way out, leaves every layer's record
// byte for byte as it was and the image unmarked.
TEST_F(LayerWindows, OpeningAndClosingADialogChangesNoLayer) {
    struct Field {
        const char* name;
        void (*set)(LayerRecord*);
    };
    const Field fields[] = {
        {"nothing", [](LayerRecord*) {}},
        {"name", [](LayerRecord* l) { std::snprintf(l->name, sizeof l->name, "Encre é"); }},
        {"hidden", [](LayerRecord* l) { l->flags &= ~LAYER_VISIBLE; }},
        {"transparent 200", [](LayerRecord* l) { l->transparent = 200; }},
        {"background 201", [](LayerRecord* l) { l->background = 201; }},
        {"always shown", [](LayerRecord* l) { l->flags |= LAYER_ALWAYS; }},
        {"opacity 5",
         [](LayerRecord* l) {
             l->flags |= LAYER_OPACITY;
             l->opacity = 5;
         }},
        {"opacity 0",
         [](LayerRecord* l) {
             l->flags |= LAYER_OPACITY;
             l->opacity = 0;
         }},
        {"a level kept without the flag",
         [](LayerRecord* l) {
             l->flags &= ~LAYER_OPACITY;
             l->opacity = 5;
         }},
        {"own mask", [](LayerRecord* l) { l->flags |= LAYER_OWN_MASK; }},
        {"delay 1234", [](LayerRecord* l) { l->delay_ms = 1234; }},
        {"frame zone",
         [](LayerRecord* l) {
             l->frame_rect = {3, 4, 10, 12};
         }},
        {"disposal 2", [](LayerRecord* l) { l->disposal = 2; }},
        {"wait for input", [](LayerRecord* l) { l->flags |= LAYER_WAIT_INPUT; }},
        {"frame transparency", [](LayerRecord* l) { l->flags |= LAYER_FRAME_TRANSPARENT; }},
        {"all at once",
         [](LayerRecord* l) {
             l->transparent = 200;
             l->background = 201;
             l->flags |= LAYER_OPACITY | LAYER_OWN_MASK | LAYER_WAIT_INPUT;
             l->opacity = 5;
             l->disposal = 3;
         }},
    };
    struct Way {
        const char* name;
        int manager;
        // Opens the dialog with the fields (the manager's "Propriétés") and
        // closes it again.
        std::function<void()> run;
    };
    const Way ways[] = {
        {"classic, Fermer", 0, [this] { Press(layer_window, 1069); }},
        {"classic, system close", 0, [] { SendMessageA(layer_window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"classic, Escape then the frame's command", 0,
         [] {
             SendMessageA(layer_window, WM_COMMAND, IDCANCEL, 0);
             SendMessageA(frame_window, WM_COMMAND, 145, 0);
         }},
        {"manager alone", 1, [] { SendMessageA(frame_window, WM_COMMAND, 145, 0); }},
        {"properties, Fermer", 1,
         [this] {
             Press(ButtonBarOf(layer_window), 1088);
             ASSERT_NE(LayerPropWindow(), nullptr);
             Press(LayerPropWindow(), IDOK);
             EXPECT_EQ(LayerPropWindow(), nullptr);
             SendMessageA(frame_window, WM_COMMAND, 145, 0);
         }},
        {"properties, system close", 1,
         [this] {
             Press(ButtonBarOf(layer_window), 1088);
             SendMessageA(LayerPropWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
             EXPECT_EQ(LayerPropWindow(), nullptr);
             SendMessageA(frame_window, WM_COMMAND, 145, 0);
         }},
        {"properties, Escape, then the manager closed", 1,
         [this] {
             Press(ButtonBarOf(layer_window), 1088);
             SendMessageA(LayerPropWindow(), WM_COMMAND, IDCANCEL, 0);
             SendMessageA(frame_window, WM_COMMAND, 145, 0);
             EXPECT_EQ(LayerPropWindow(), nullptr);
         }},
    };
    for (const Field& f : fields) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(f.name) + " / " + w.name);
            TearDown();
            SetUp();
            f.set(DocumentGetCurrentLayer(document));
            std::vector<std::vector<uint8_t>> before;
            for (int n = 1; n <= 3; ++n) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(LayerListAt(document->layers, n)->layer);
                before.emplace_back(bytes, bytes + sizeof(LayerRecord));
            }
            Open(w.manager);
            w.run();
            EXPECT_EQ(layer_window, nullptr);
            for (int n = 1; n <= 3; ++n) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(LayerListAt(document->layers, n)->layer);
                EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(LayerRecord)), before[size_t(n - 1)])
                    << "layer " << n;
            }
            EXPECT_FALSE(document->flags & DOC_MODIFIED);
            EXPECT_TRUE(ImageNotices().empty());
        }
    }
}

// What the properties dialog shows of a layer saved with transparent 200,
// background 201 and opacity 5.
TEST_F(LayerWindows, PropertiesShowTheLayersOwnValues) {
    LayerRecord* l = DocumentGetCurrentLayer(document);
    l->transparent = 200;
    l->background = 201;
    l->flags |= LAYER_OPACITY;
    l->opacity = 5;
    Open(1);
    Press(ButtonBarOf(layer_window), 1088);
    HWND props = LayerPropWindow();
    ASSERT_NE(props, nullptr);
    struct Shown {
        int edit, updown, value;
    } shown[] = {{104, 1104, 200}, {106, 1106, 201}, {105, 1105, 5}};
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.edit);
        BOOL ok = FALSE;
        EXPECT_EQ(static_cast<int>(GetDlgItemInt(props, s.edit, &ok, TRUE)), s.value);
        EXPECT_EQ(SendMessageA(GetDlgItem(props, s.updown), UDM_GETPOS32, 0, 0), s.value);
    }
    // An arrow of the up-down is the user's edit: it reaches the layer.
    SendMessageA(GetDlgItem(props, 1104), UDM_SETPOS32, 0, 201);
    EXPECT_EQ(l->transparent, 201);
    EXPECT_TRUE(document->flags & DOC_MODIFIED);
}

TEST_F(LayerWindows, ClassicDialogAddsAfterTheChangingNotice) {
    Open(0);
    HWND list = GetDlgItem(layer_window, 101);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    Press(layer_window, 107);
    EXPECT_EQ(ImageNotices(), (std::vector<UINT>{UM_LAYER_CHANGING, UM_LAYERS_CHANGED}));
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    shelltest::events().clear();
    {
        shelltest::ScriptedBoxes boxes({IDYES});
        Press(layer_window, 108);
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0].caption, "Suppr. Calque");
    }
    EXPECT_EQ(document->layer_count, 3);
    Press(layer_window, 1069);
    EXPECT_EQ(layer_window, nullptr);
}

}  // namespace
