#include "velkor/output/views/call_graph.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "velkor/core/text.hpp"

namespace velkor {
namespace {

enum class NodeKind : uint8_t { kEntry, kRoutine, kUnreached, kRomRoutine, kRomCall, kOther };

struct Node {
  std::string name;  // the node's id and its text
  NodeKind kind = NodeKind::kRoutine;
  int64_t address = 0;  // routines: where they start
};

struct Edge {
  size_t from = 0;  // places in the graph's nodes
  size_t to = 0;
  bool table = false;  // jumps through a table, not calls
  int calls = 0;
};

std::string Hex(int64_t value, int digits) {
  std::string text = "$";
  text += HexAtLeast(static_cast<uint64_t>(value), digits);
  return text;
}

// A dot string in quotes. Graphviz reads character entities in it, so a
// byte that is not UTF-8 (a file name in Latin-1) goes in as one and
// draws as that character; control characters, which an SVG may not
// hold, draw as '?'.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte >= 0x80) {
      if (const size_t length = Utf8SequenceLength(text, at); length != 0) {
        quoted.append(text.substr(at, length));
        at += length;
      } else {
        quoted += "&#" + std::to_string(byte) + ";";
        ++at;
      }
      continue;
    }
    if (byte == '"' || byte == '\\') quoted += '\\';
    if (byte == '&') {
      quoted += "&amp;";
    } else {
      quoted += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
    }
    ++at;
  }
  return quoted + "\"";
}

// The program's entry: the first of the entries, else the first byte.
int64_t EntryAddress(const ListingIndex& index) {
  return index.entries.empty() ? index.firstAddress : index.entries.front();
}

const IndexedLabel* LabelAt(const ListingIndex& index, int64_t address) {
  const auto it = std::lower_bound(
      index.labels.begin(), index.labels.end(), address,
      [](const IndexedLabel& label, int64_t a) { return label.address < a; });
  return it != index.labels.end() && it->address == address ? &*it : nullptr;
}

// The routines in address order: the labels marked as routines, the
// entries and the program's call targets, by the listing's names. An
// entry without a label is named by its address.
std::vector<Node> Routines(const ListingIndex& index) {
  std::vector<Node> routines;
  const auto add = [&](int64_t address, std::string name) {
    if (const IndexedLabel* label = LabelAt(index, address)) name = label->name;
    routines.push_back({std::move(name), NodeKind::kRoutine, address});
  };
  for (const IndexedLabel& label : index.labels) {
    if (label.routine) add(label.address, label.name);
  }
  add(EntryAddress(index), "entry " + Hex(EntryAddress(index), 4));
  for (const int64_t entry : index.entries) add(entry, "entry " + Hex(entry, 4));
  for (const IndexedCall& call : index.calls) {
    if (call.kind == CallKind::kProgram) {
      add(call.target, call.targetName.empty() ? Hex(call.target, 4) : call.targetName);
    }
  }
  std::stable_sort(routines.begin(), routines.end(),
                   [](const Node& a, const Node& b) { return a.address < b.address; });
  routines.erase(std::unique(routines.begin(), routines.end(),
                             [](const Node& a, const Node& b) { return a.address == b.address; }),
                 routines.end());
  for (Node& routine : routines) {
    if (routine.address == EntryAddress(index)) routine.kind = NodeKind::kEntry;
  }
  return routines;
}

// The graph's nodes: the routines in address order, then the ROM
// routines, ROM calls and other addresses in the order first called. An
// edge joins two of them by their place.
class Nodes {
 public:
  explicit Nodes(const ListingIndex& index) : nodes_(Routines(index)), routines_(nodes_.size()) {}

  const std::vector<Node>& all() const { return nodes_; }
  std::span<Node> mutableRoutines() { return std::span<Node>(nodes_).first(routines_); }
  size_t routines() const { return routines_; }

  // The routine that holds an instruction: the nearest at or before it,
  // the entry for code in front of every routine.
  size_t CallerOf(int64_t from) const {
    const auto begin = nodes_.begin();
    const auto it = std::upper_bound(begin, begin + Offset(routines_), from,
                                     [](int64_t a, const Node& node) { return a < node.address; });
    if (it != begin) return static_cast<size_t>(it - begin) - 1;
    return static_cast<size_t>(std::find_if(begin, begin + Offset(routines_), [](const Node& node) {
                                 return node.kind == NodeKind::kEntry;
                               }) - begin);
  }

  // What a call goes to; a node outside the program is added when new.
  size_t CalleeOf(const IndexedCall& call) {
    if (call.kind == CallKind::kProgram || call.kind == CallKind::kTable) {  // among the routines
      const auto begin = nodes_.begin();
      return static_cast<size_t>(
          std::lower_bound(begin, begin + Offset(routines_), call.target,
                           [](const Node& node, int64_t address) { return node.address < address; }) -
          begin);
    }
    Node callee = Outside(call);
    const auto [at, added] = outsideAt_.try_emplace(callee.name, nodes_.size());
    if (added) nodes_.push_back(std::move(callee));
    return at->second;
  }

 private:
  static std::ptrdiff_t Offset(size_t place) { return static_cast<std::ptrdiff_t>(place); }

  static Node Outside(const IndexedCall& call) {
    switch (call.kind) {
      case CallKind::kRomRoutine: return {call.targetName, NodeKind::kRomRoutine, call.target};
      case CallKind::kRomCall: {
        const std::string number = call.targetName.empty() ? Hex(call.target, 2) : call.targetName;
        return {"ROM_CALL(" + number + ")", NodeKind::kRomCall, call.target};
      }
      case CallKind::kProgram:
      case CallKind::kTable:
      case CallKind::kOther: break;
    }
    return {call.targetName.empty() ? Hex(call.target, 4) : call.targetName, NodeKind::kOther,
            call.target};
  }

  std::vector<Node> nodes_;
  size_t routines_;
  std::map<std::string, size_t> outsideAt_;
};

std::string_view NodeStyle(NodeKind kind) {
  switch (kind) {
    case NodeKind::kEntry: return " [style=\"rounded,bold\", penwidth=2]";
    case NodeKind::kRoutine: return "";
    case NodeKind::kUnreached:
      return " [style=\"rounded,dotted\", color=\"#8a8470\", fontcolor=\"#6b6b6b\", xlabel=\"unreached\"]";
    case NodeKind::kRomRoutine: return " [fillcolor=\"#dbe6f3\", color=\"#4a6f99\"]";
    case NodeKind::kRomCall: return " [fillcolor=\"#f6e7c6\", color=\"#9a7430\"]";
    case NodeKind::kOther: return " [style=dashed]";
  }
  return "";
}

std::string NodeLine(const std::string& quotedName, NodeKind kind, std::string_view indent = "  ") {
  return std::string(indent) + quotedName + std::string(NodeStyle(kind)) + ";\n";
}

// A routine that no call or table reaches and that is no entry: code that
// the program never runs, as far as the listing shows.
void MarkUnreached(const ListingIndex& index, const std::vector<Edge>& edges, std::span<Node> routines) {
  std::vector<bool> reached(routines.size(), false);
  for (const Edge& edge : edges) {
    if (edge.to < routines.size() && edge.from != edge.to) reached[edge.to] = true;
  }
  for (size_t i = 0; i < routines.size(); ++i) {
    Node& routine = routines[i];
    const bool entry = std::find(index.entries.begin(), index.entries.end(), routine.address) !=
                       index.entries.end();
    if (!reached[i] && !entry && routine.kind == NodeKind::kRoutine) routine.kind = NodeKind::kUnreached;
  }
}

}  // namespace

std::string CallGraphDot(const ListingIndex& index) {
  Nodes nodes(index);
  std::vector<Edge> edges;  // one per caller and callee, first call first
  std::map<std::tuple<size_t, size_t, bool>, size_t> edgeAt;
  for (const IndexedCall& call : index.calls) {
    const size_t caller = nodes.CallerOf(call.from);
    const size_t callee = nodes.CalleeOf(call);
    const bool table = call.kind == CallKind::kTable;
    const auto [at, added] = edgeAt.try_emplace({caller, callee, table}, edges.size());
    if (added) edges.push_back({caller, callee, table, 0});
    edges[at->second].calls += call.count;
  }

  MarkUnreached(index, edges, nodes.mutableRoutines());
  const std::vector<Node>& all = nodes.all();
  std::vector<std::string> quoted;
  for (const Node& node : all) quoted.push_back(Quoted(node.name));
  const std::string title = Quoted(index.programName);
  std::string dot = "digraph " + title + " {\n";
  dot += "  graph [label=" + title + ", labelloc=t, rankdir=LR, fontname=\"monospace\"];\n";
  dot += "  node [shape=box, style=rounded, fontname=\"monospace\", fontsize=11];\n";
  dot += "  edge [fontname=\"monospace\", fontsize=9];\n";
  for (size_t i = 0; i < nodes.routines(); ++i) dot += NodeLine(quoted[i], all[i].kind);
  if (all.size() > nodes.routines()) {
    // The ROM's side in one column after the program's routines.
    dot += "  {\n    rank=sink;\n    node [style=filled];\n";
    for (size_t i = nodes.routines(); i < all.size(); ++i) dot += NodeLine(quoted[i], all[i].kind, "    ");
    dot += "  }\n";
  }
  for (const Edge& edge : edges) {
    dot += "  " + quoted[edge.from] + " -> " + quoted[edge.to];
    // A table's handler is reached once whatever the number of its entries.
    if (edge.table) {
      dot += " [style=dashed, label=\"table\"]";
    } else if (edge.calls > 1) {
      dot += " [label=\"" + std::to_string(edge.calls) + " calls\"]";
    }
    dot += ";\n";
  }
  return dot + "}\n";
}

}  // namespace velkor
