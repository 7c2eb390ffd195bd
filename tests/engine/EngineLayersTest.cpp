// The engine's include structure read from its sources: every folder includes
// only itself and the layers below it, and no two modules (a header with its
// source file) reach each other through includes. A new include that closes
// a cycle fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first; a folder may include its own and earlier ones.
const std::vector<std::string> kLayers = {"base", "format", "expr", "index", "blob", "table", "sql", "dataset"};

using Graph = std::map<std::string, std::set<std::string>>;

// The module ("folder/Name") a line `#include "engine/folder/Name.h"`
// names; empty for any other line.
std::string IncludedModule(const std::string& line) {
    static const std::string prefix = "#include \"engine/";
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) return {};
    const std::size_t from = start + prefix.size();
    const std::size_t end = line.find(".h\"", from);
    if (end == std::string::npos) return {};
    return line.substr(from, end - from);
}

// Modules ("folder/Name") of engine/ and the engine modules each includes.
Graph ReadIncludes() {
    const fs::path root = fs::path(ORRISEL_SOURCE_DIR) / "engine";
    Graph graph;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".h" && path.extension() != ".cpp") continue;
        const std::string module = path.parent_path().filename().string() + "/" + path.stem().string();
        auto& targets = graph[module];
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            const std::string target = IncludedModule(line);
            if (!target.empty() && target != module) targets.insert(target);
        }
    }
    return graph;
}

std::string Folder(const std::string& module) { return module.substr(0, module.find('/')); }

// Strongly connected components with more than one module (Tarjan).
std::vector<std::set<std::string>> Cycles(const Graph& graph) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::set<std::string>> cycles;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        if (auto it = graph.find(v); it != graph.end()) {
            for (const std::string& w : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        if (low[v] != index[v]) return;
        std::set<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.insert(w);
        } while (w != v);
        if (component.size() > 1) cycles.push_back(std::move(component));
    };
    for (const auto& [module, targets] : graph)
        if (!index.count(module)) visit(module);
    return cycles;
}

// The includes inside one cycle, for the failure message.
std::string Describe(const Graph& graph, const std::set<std::string>& cycle) {
    std::string text;
    for (const std::string& from : cycle)
        for (const std::string& to : graph.at(from))
            if (cycle.count(to)) text += "  " + from + " -> " + to + "\n";
    return text;
}

TEST(EngineLayersTest, FoldersIncludeOnlyTheirOwnAndLowerLayers) {
    const Graph graph = ReadIncludes();
    ASSERT_GT(graph.size(), 100u) << "engine sources not found under " << ORRISEL_SOURCE_DIR;
    for (const auto& [module, targets] : graph) {
        const auto from = std::find(kLayers.begin(), kLayers.end(), Folder(module));
        ASSERT_NE(from, kLayers.end()) << module << " lies in no known layer";
        for (const std::string& target : targets) {
            const auto to = std::find(kLayers.begin(), kLayers.end(), Folder(target));
            EXPECT_TRUE(to != kLayers.end() && to <= from) << module << " includes the higher " << target;
            EXPECT_TRUE(graph.count(target)) << module << " includes the missing " << target;
        }
    }
}

TEST(EngineLayersTest, NoIncludeCycleBetweenModules) {
    const Graph graph = ReadIncludes();
    for (const std::set<std::string>& cycle : Cycles(graph)) {
        ADD_FAILURE() << "modules include one another:\n" << Describe(graph, cycle);
    }
}

// The check itself: a cycle through three modules is found whole, a chain
// is not a cycle.
TEST(EngineLayersTest, CycleSearchFindsEveryModuleOfACycle) {
    const Graph graph = {{"a/A", {"a/B"}}, {"a/B", {"a/C"}}, {"a/C", {"a/A", "a/D"}}, {"a/D", {}}};
    const auto cycles = Cycles(graph);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles.front(), (std::set<std::string>{"a/A", "a/B", "a/C"}));
    EXPECT_TRUE(Cycles({{"a/A", {"a/B"}}, {"a/B", {}}}).empty());
}

// Includes are read from the lines that name an engine header, indented or
// not; other includes and mentions in comments are no edges.
TEST(EngineLayersTest, OnlyEngineIncludeLinesAreEdges) {
    EXPECT_EQ(IncludedModule("#include \"engine/base/DbStatus.h\""), "base/DbStatus");
    EXPECT_EQ(IncludedModule("  #include \"engine/sql/DataQuery.h\"  // why"), "sql/DataQuery");
    EXPECT_EQ(IncludedModule("#include \"platform/os/Cp949.h\""), "");
    EXPECT_EQ(IncludedModule("// #include \"engine/base/DbStatus.h\""), "");
    EXPECT_EQ(IncludedModule("#include <vector>"), "");
}

}  // namespace
