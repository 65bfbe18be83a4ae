// The window plan against docs/configuration.md: the table names every key of a window entry, and
// the plan does what the table says the keys do. Expected values come from the table and from the
// shipped window's description, not from the planning code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shipped_app.hpp"
#include "window_plan.hpp"
#include "zoom_levels.hpp"

namespace brambleton {
namespace {

// Stands for a maximum that is not set: any size lies below infinity, so the plan needs no
// separate flag for it.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// "minWidth" → "min_width", as the configuration's keys become the fields of WindowConfig.
std::string snake_case(std::string_view key) {
    // Puts an underscore before each capital and lowers it: "skipTaskbar" becomes "skip_taskbar",
    // while "x" stays as it is. The casts matter because the character functions are undefined for
    // negative char values.
    std::string name;
    for (const char c : key) {
        if (std::isupper(static_cast<unsigned char>(c))) name += '_';
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// The three cells that follow the key in a row, without the blanks around them. `reason` is empty
// where nothing needs explaining.
struct DocumentedKey {
    std::string linux_text, windows_text, reason;
};

// The rows of the docs' table, by key: each starts with the key in backticks.
std::map<std::string, DocumentedKey> documented_keys() {
    const std::string docs = read_file(DOCS_DIR "/configuration.md");
    std::map<std::string, DocumentedKey> keys;
    // A key in backticks and exactly three further cells. A cell cannot contain a vertical bar,
    // and the \s* at the end also takes the carriage return that a binary read leaves on lines
    // ending in CRLF.
    const std::regex row(R"(^\| `(\w+)` \|([^|]*)\|([^|]*)\|([^|]*)\|\s*$)");
    std::istringstream lines(docs);
    // A cell of blanks alone becomes empty: the first erase removes everything, then the search
    // gives npos, npos + 1 wraps to 0, and erasing from 0 in an empty string is allowed.
    const auto trimmed = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // Passes over prose, the table's header and its separator line, none of which begin with a
        // key in backticks.
        if (!line.starts_with("| `")) continue;
        EXPECT_TRUE(std::regex_match(line, match, row)) << "a table row of four cells: " << line;
        // The row has already been reported by the check above; without a match there is no key to
        // store it under.
        if (match.empty()) continue;
        EXPECT_FALSE(keys.contains(match[1])) << "named twice: " << match[1];
        keys[match[1]] = {trimmed(match[2]), trimmed(match[3]), trimmed(match[4])};
    }
    return keys;
}

// The fields of WindowConfig, read from its declaration: one field a line, up to its `=` or `;`.
std::set<std::string> window_config_fields() {
    const std::string header = read_file(CORE_SOURCE_DIR "/app_config.hpp");
    const std::size_t start = header.find("struct WindowConfig {");
    EXPECT_NE(start, std::string::npos);
    // Ends at a closing brace in the first column, so an indented one inside the struct does not
    // cut the text short.
    const std::size_t end = header.find("\n};", start);
    std::istringstream body(header.substr(start, end - start));
    std::set<std::string> fields;
    // Takes the last word before the initializer or the semicolon: "    std::optional<double> x;"
    // gives "x". A line that starts with a comment does not match, since a slash is not among the
    // characters allowed in the type.
    const std::regex field(R"(^\s+[\w:<>, ]+?[\s>](\w+)\s*(=[^;]*)?;)");
    std::string line;
    std::getline(body, line);  // the struct's own line
    for (; std::getline(body, line);) {
        std::smatch match;
        if (std::regex_search(line, match, field)) fields.insert(match[1]);
    }
    return fields;
}

// Compares three lists of names as sets: the docs' table, the declaration of WindowConfig and the
// shipped configuration. A field added to the struct has to be added to the other two as well.
TEST(WindowConfiguration, TheDocsTableNamesEveryKeyOfAWindowEntry) {
    const auto documented = documented_keys();
    std::set<std::string> documented_fields;
    for (const auto& [key, text] : documented) documented_fields.insert(snake_case(key));
    const std::set<std::string> declared = window_config_fields();
    // Guards the reading itself: if the expression above stopped recognising some declarations,
    // the count would show it. It changes along with the struct.
    EXPECT_EQ(declared.size(), 61u) << "the declaration as read";
    EXPECT_EQ(documented_fields, declared);

    // The shipped configuration writes out every key, so it names the same ones.
    const auto app = nlohmann::json::parse(read_file(CONFIG_DIR "/app.json"));
    std::set<std::string> shipped;
    // The first window entry is the one compared; at(0) throws if the list is empty.
    for (const auto& [key, value] : app["app"]["windows"].at(0).items()) shipped.insert(snake_case(key));
    EXPECT_EQ(shipped, declared);
}

TEST(WindowConfiguration, AKeyIsNotApplicableWhereTheTableSaysWhy) {
    for (const auto& [key, text] : documented_keys()) {
        // A key must say something for both platforms, even if that is "not applicable".
        EXPECT_FALSE(text.linux_text.empty() || text.windows_text.empty()) << key;
        const bool not_applicable_somewhere = text.linux_text == "not applicable" || text.windows_text == "not applicable";
        // Holds in both directions: a key that does not apply on one platform needs a reason, and
        // a key that applies on both must not give one. The cell has to read exactly "not
        // applicable" to count.
        EXPECT_EQ(not_applicable_somewhere, !text.reason.empty()) << key;
    }
}

// Two absent colours are the same, and an absent one differs from any present one. Alpha is
// compared too.
bool same_colour(const std::optional<Color>& a, const std::optional<Color>& b) {
    if (a.has_value() != b.has_value()) return false;
    // After the check above, an empty `a` means that `b` is empty as well, so neither is
    // dereferenced without a value.
    return !a || (a->r == b->r && a->g == b->g && a->b == b->b && a->a == b->a);
}

TEST(WindowPlan, OfTheShippedWindowIsTheDescribedOne) {
    // Built afresh from the compiled-in page table instead of being taken from the shared context.
    const AppContext context = build_app_context(generated::page_table).value();
    const auto plans = plan_start_windows(context);
    // Has to hold before value() is used below, just as the count has to be 1 before front() is.
    ASSERT_TRUE(plans.ok());
    const auto& planned = plans.value();
    ASSERT_EQ(planned.size(), 1u);
    const WindowPlan& plan = planned.front();
    EXPECT_EQ(plan.label, "main");
    // The plan's path starts with a slash, the form of a path within the app.
    EXPECT_EQ(plan.page_path, "/index.html");
    EXPECT_EQ(plan.title, "brambleton");
    EXPECT_EQ(plan.client_size.width, 800);
    EXPECT_EQ(plan.client_size.height, 600);
    // No limit in either dimension, so the size above is taken as configured.
    EXPECT_FALSE(plan.limits.has_min());
    EXPECT_FALSE(plan.limits.has_max());
    EXPECT_EQ(plan.placement, Placement::system_chooses);
    EXPECT_TRUE(plan.resizable && plan.maximizable && plan.minimizable && plan.closable && plan.decorated);
    EXPECT_EQ(plan.layer, StackingLayer::normal);
    EXPECT_TRUE(plan.in_taskbar && plan.focusable);
    EXPECT_FALSE(plan.on_every_workspace || plan.content_protected);
    EXPECT_TRUE(plan.visible && plan.focused);
    EXPECT_FALSE(plan.maximized || plan.fullscreen);
    EXPECT_TRUE(plan.web_view.javascript);
    EXPECT_FALSE(plan.web_view.devtools);
    EXPECT_FALSE(plan.web_view.user_agent.has_value());
    EXPECT_FALSE(plan.web_view.zoom_hotkeys);
    EXPECT_EQ(plan.web_view.file_drops, FileDrops::to_page);
    EXPECT_TRUE(same_colour(plan.web_view.first_colour, Color{0x1a, 0x08, 0x00, 255}));
}

// A page with one source of colour, so the colour a plan finds can have come from nowhere else.
std::string page_with_body_colour(std::string_view colour) {
    return "<html><head><style>body { background: " + std::string(colour) + "; }</style></head></html>";
}

// One row: `configure` changes a plain window entry, `check` looks at the plan made from it. The
// other settings keep their defaults, so a check can also show what a key leaves alone.
struct PlanCase {
    std::string_view what;  // as the docs' table says it
    std::function<void(WindowConfig&)> configure;
    std::function<void(const WindowPlan&)> check;
    // Used unless a row brings its own page. "#102030" is read as 0x10, 0x20, 0x30, which the row
    // without a configured background expects back.
    std::string page = page_with_body_colour("#102030");
};

// Several rows are about two keys that meet. With `center` set, x = 0 and y = 0 still place the
// window, so zero counts as a set value. A configured background with alpha 128 comes out with
// 255, because the first colour is opaque, and it wins over the page's colour.
TEST(WindowPlan, DoesWhatTheTableSaysOfEachKey) {
    const PlanCase cases[] = {
        {"x with y place the frame", [](WindowConfig& c) { c.x = 10; c.y = 20; },
         [](const WindowPlan& p) {
             EXPECT_EQ(p.placement, Placement::at_position);
             EXPECT_EQ(p.position.x, 10);
             EXPECT_EQ(p.position.y, 20);
         }},
        {"one of x and y alone is ignored", [](WindowConfig& c) { c.x = 10; },
         [](const WindowPlan& p) { EXPECT_EQ(p.placement, Placement::system_chooses); }},
        {"center centres the window", [](WindowConfig& c) { c.center = true; },
         [](const WindowPlan& p) { EXPECT_EQ(p.placement, Placement::centred); }},
        {"x and y win over center", [](WindowConfig& c) { c.center = true; c.x = 0; c.y = 0; },
         [](const WindowPlan& p) { EXPECT_EQ(p.placement, Placement::at_position); }},
        {"a minimum alone limits its own dimension", [](WindowConfig& c) { c.min_width = 300; },
         [](const WindowPlan& p) {
             // The height was not given, so its minimum is 0 and both maximums are infinite. One
             // limited dimension is enough for has_min to be true.
             EXPECT_EQ(p.limits.min.width, 300);
             EXPECT_EQ(p.limits.min.height, 0);
             EXPECT_EQ(p.limits.max.width, kNoLimit);
             EXPECT_EQ(p.limits.max.height, kNoLimit);
             EXPECT_TRUE(p.limits.has_min());
             EXPECT_FALSE(p.limits.has_max());
         }},
        {"a maximum below the minimum is raised to it",
         [](WindowConfig& c) { c.min_height = 500; c.max_height = 400; c.max_width = 1000; },
         [](const WindowPlan& p) {
             // The minimum wins: a maximum of 400 under a minimum of 500 becomes 500. The width
             // has no minimum here and keeps its 1000.
             EXPECT_EQ(p.limits.max.height, 500);
             EXPECT_EQ(p.limits.max.width, 1000);
         }},
        {"the size is kept within the limits", [](WindowConfig& c) { c.min_width = 900; c.max_height = 500; },
         [](const WindowPlan& p) {
             // From 800 by 600, the width is raised to the minimum of 900 and the height cut to
             // the maximum of 500.
             EXPECT_EQ(p.client_size.width, 900);
             EXPECT_EQ(p.client_size.height, 500);
         }},
        {"a window that cannot be resized cannot be maximised", [](WindowConfig& c) { c.resizable = false; },
         [](const WindowPlan& p) {
             EXPECT_FALSE(p.resizable);
             // Derived: the row switches off resizing alone. Minimizing does not depend on it.
             EXPECT_FALSE(p.maximizable);
             EXPECT_TRUE(p.minimizable);
         }},
        {"maximizable and minimizable", [](WindowConfig& c) { c.maximizable = false; c.minimizable = false; },
         [](const WindowPlan& p) {
             // The dependence runs one way: a window that cannot be maximized can still be
             // resized.
             EXPECT_TRUE(p.resizable);
             EXPECT_FALSE(p.maximizable);
             EXPECT_FALSE(p.minimizable);
         }},
        {"closable, decorations, skipTaskbar",
         [](WindowConfig& c) { c.closable = false; c.decorations = false; c.skip_taskbar = true; },
         [](const WindowPlan& p) {
             EXPECT_FALSE(p.closable);
             EXPECT_FALSE(p.decorated);
             EXPECT_FALSE(p.in_taskbar);
         }},
        {"a window that is not focusable does not take the focus it asks for", [](WindowConfig& c) { c.focusable = false; },
         [](const WindowPlan& p) {
             EXPECT_FALSE(p.focusable);
             // The entry leaves `focus` at its default, yet the plan drops it because the window
             // cannot take the focus.
             EXPECT_FALSE(p.focused);
         }},
        {"focus false", [](WindowConfig& c) { c.focus = false; },
         [](const WindowPlan& p) {
             // The reverse of the row before: a window that starts without the focus can still be
             // given it later.
             EXPECT_TRUE(p.focusable);
             EXPECT_FALSE(p.focused);
         }},
        {"alwaysOnTop wins when both are set", [](WindowConfig& c) { c.always_on_top = c.always_on_bottom = true; },
         [](const WindowPlan& p) { EXPECT_EQ(p.layer, StackingLayer::above_others); }},
        {"alwaysOnBottom", [](WindowConfig& c) { c.always_on_bottom = true; },
         [](const WindowPlan& p) { EXPECT_EQ(p.layer, StackingLayer::below_others); }},
        {"how the window starts",
         [](WindowConfig& c) { c.visible = false; c.maximized = true; c.fullscreen = true; },
         [](const WindowPlan& p) {
             EXPECT_FALSE(p.visible);
             // Hidden, maximized and fullscreen are carried over side by side; none of them
             // cancels another in the plan.
             EXPECT_TRUE(p.maximized);
             EXPECT_TRUE(p.fullscreen);
         }},
        {"visibleOnAllWorkspaces and contentProtected",
         [](WindowConfig& c) { c.visible_on_all_workspaces = c.content_protected = true; },
         [](const WindowPlan& p) {
             EXPECT_TRUE(p.on_every_workspace);
             EXPECT_TRUE(p.content_protected);
         }},
        {"the web view's settings",
         [](WindowConfig& c) {
             // The key is negative and the plan's field positive, so true here is expected as
             // false in the check.
             c.javascript_disabled = true;
             c.devtools = true;
             c.user_agent = "Example/1.0";
             c.zoom_hotkeys_enabled = true;
             // Drops then belong to the window, which is why the plan refuses them to the page.
             c.drag_drop_enabled = true;
         },
         [](const WindowPlan& p) {
             EXPECT_FALSE(p.web_view.javascript);
             EXPECT_TRUE(p.web_view.devtools);
             EXPECT_EQ(p.web_view.user_agent, "Example/1.0");
             EXPECT_TRUE(p.web_view.zoom_hotkeys);
             EXPECT_EQ(p.web_view.file_drops, FileDrops::refused);
         }},
        {"devtools unset is off, and drops go to the page when not taken by the window",
         [](WindowConfig& c) { c.devtools.reset(); c.drag_drop_enabled = false; },
         [](const WindowPlan& p) {
             // The key is optional, and an absent value has to mean off.
             EXPECT_FALSE(p.web_view.devtools);
             EXPECT_EQ(p.web_view.file_drops, FileDrops::to_page);
         }},
        {"backgroundColor unset: the page's body colour", [](WindowConfig&) {},
         [](const WindowPlan& p) { EXPECT_TRUE(same_colour(p.web_view.first_colour, Color{0x10, 0x20, 0x30, 255})); }},
        {"backgroundColor comes first, opaque", [](WindowConfig& c) { c.background_color = Color{1, 2, 3, 128}; },
         [](const WindowPlan& p) { EXPECT_TRUE(same_colour(p.web_view.first_colour, Color{1, 2, 3, 255})); }},
        {"no colour from either: the system's", [](WindowConfig&) {},
         [](const WindowPlan& p) { EXPECT_FALSE(p.web_view.first_colour.has_value()); }, "<html></html>"},
    };
    for (const PlanCase& test : cases) {
        // Adds the row's description to the failures raised inside `check`, which carry no text of
        // their own.
        SCOPED_TRACE(test.what);
        // Made anew for each row, so no setting leaks into the next. The size of 800 by 600 is
        // what the rows about limits start from.
        WindowConfig config{.label = "main", .url = "index.html", .title = "t", .width = 800, .height = 600};
        test.configure(config);
        // Plans a single window straight from the entry and the page's text; no context or page
        // table is involved.
        test.check(plan_window(config, test.page));
    }
}

TEST(WindowPlan, OfTheStartWindowsLeavesOutThoseNotCreatedAndRefusesAMissingPage) {
    AppContext context = build_app_context(generated::page_table).value();
    // A copy of the shipped entry, so it differs from a window that is known to work in just the
    // fields set below.
    WindowConfig later = context.config.windows.front();
    later.label = "later";
    later.create = false;
    context.config.windows.push_back(later);
    auto plans = plan_start_windows(context);
    ASSERT_TRUE(plans.ok());
    // Two windows are configured and one is planned; the one not to be created is left out without
    // an error.
    EXPECT_EQ(plans.value().size(), 1u);

    context.config.windows.back().create = true;
    // The same entry is now to be created, with a page that is not embedded. One bad window fails
    // the whole plan, although the first could still be planned.
    context.config.windows.back().url = "missing.html";
    plans = plan_start_windows(context);
    ASSERT_FALSE(plans.ok());
    EXPECT_EQ(plans.error().message, "the page \"missing.html\" is not in the embedded page table");
}

TEST(WindowPlan, TheAppsTitleIsItsFirstWindowsElseTheProducts) {
    AppConfig config{.product_name = "product"};
    // With no window configured there is no title to take, so the product's name is used.
    EXPECT_EQ(app_title(config), "product");
    config.windows.push_back(WindowConfig{.title = "first"});
    config.windows.push_back(WindowConfig{.title = "second"});
    // The order of the list decides; the second window's title has no influence.
    EXPECT_EQ(app_title(config), "first");
}

// The browser's zoom steps, 25 % to 500 %, as Chromium lists them.
TEST(ZoomLevels, StepThroughTheBrowsersList) {
    // One step from a level to the level expected after it, with 1.0 as 100 %.
    struct ZoomCase {
        double from;
        ZoomStep step;
        double to;
    };
    // At the ends the level stays put: 0.25 going out and 5.0 going in. A level between two steps
    // goes to its neighbour in the direction asked, so 1.3 becomes 1.5 or 1.25. A third is written
    // as a division because no decimal gives it exactly.
    const ZoomCase cases[] = {
        {1.0, ZoomStep::in, 1.1},   {1.0, ZoomStep::out, 0.9},     {1.1, ZoomStep::in, 1.25},
        {0.9, ZoomStep::out, 0.8},  {0.5, ZoomStep::out, 1.0 / 3}, {1.0 / 3, ZoomStep::out, 0.25},
        {0.25, ZoomStep::out, 0.25}, {4.0, ZoomStep::in, 5.0},     {5.0, ZoomStep::in, 5.0},
        {1.3, ZoomStep::in, 1.5},   {1.3, ZoomStep::out, 1.25},    {2.5, ZoomStep::reset, 1.0},
        {1.1001, ZoomStep::in, 1.25},  // a level the engine rounded is still that level
    };
    // The comparison allows the last few bits to differ, as levels are floating-point numbers. On
    // failure the step is printed as its number.
    for (const ZoomCase& test : cases)
        EXPECT_DOUBLE_EQ(zoom_level_after(test.from, test.step), test.to) << test.from << " " << static_cast<int>(test.step);
}

}  // namespace
}  // namespace brambleton
