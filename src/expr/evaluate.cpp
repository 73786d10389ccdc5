// The evaluator: canonical text reduced, group by group, to the text of one number.
//
// The rewriting works on the text, but the text is held as a list of the characters that are not
// operand characters (operators, parentheses, letters, anything else), each followed by its run of
// operand characters (digits, separator, "~"). Every rewrite of the engine takes runs and
// characters out of that list and puts one run in, so each becomes a few pointer changes instead of
// a rebuilt text:
// - an operator joins the run before it, itself and the run after it into the result run; the
//   characters on both sides are no operand characters, so nothing else merges;
// - a function joins its name and the run after it into the result, which merges with the run
//   before the name ("(~sin1)" gives "(~0,84...)");
// - a reduced group loses its parentheses, so its first and last runs merge with the runs outside.
// The order of the rewrites is also known in advance, because no rewrite creates a function name or
// an operator: inside a group every name of the table's first row is applied from left to right,
// then those of the next row, and so on, then every "^" from left to right, then every "&", and so
// on. That is the order of "the leftmost occurrence of the first name (the highest operator)
// present", and with it the failure that the text rewriting meets first.
//
// A reduced group keeps no name and no operator, so when its remains become part of the enclosing
// group only the characters near its two ends can form a new name with the characters outside; the
// enclosing group looks at those and skips the rest.

#include "expr/MyMath.h"

#include "expr/detail/characters.h"
#include "expr/detail/number_text.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int None = -1;

// The remains of a reduced group: its first and last character node.
struct Block {
    int first;
    int last;
};

// A function name found in the text: the nodes of its first and last letter.
struct NameAt {
    int first;
    int last;
};

class FormulaText {
public:
    // Takes the text apart into nodes, with "(" and ")" around it when `wrap`. The nodes, their
    // runs and the lists keep their buffers from one text to the next.
    void Reset(std::string_view text, bool wrap) {
        m_separator = DecimalSeparator();
        m_used = 0;
        int last = AddNode('\0', None);
        if (wrap)
            last = AddNode('(', last);
        for (const char c : text) {
            if (IsOperandChar(c, m_separator))
                node(last).run += c;
            else
                last = AddNode(c, last);
        }
        if (wrap)
            AddNode(')', last);
    }

    void TextInto(std::string &text) const {
        text.clear();
        for (int i = 0; i != None; i = node(i).next) {
            if (i != 0)
                text += node(i).ch;
            text += node(i).run;
        }
    }

    std::string Text() const {
        std::string text;
        TextInto(text);
        return text;
    }

    std::size_t Capacity() const { return m_nodes.size(); }

    // The text is one run and nothing else: its characters are all operand characters.
    bool IsOneRun() const { return node(0).next == None; }
    // The value of that run, or a failure for its text.
    long double OneRunValue() const { return RunValue(0); }

    int First() const { return node(0).next; }
    int Last() const {
        int i = 0;
        while (node(i).next != None)
            i = node(i).next;
        return i;
    }
    int Next(int i) const { return node(i).next; }
    int Prev(int i) const { return node(i).prev; }
    char Char(int i) const { return node(i).ch; }
    bool StartsWithRun() const { return !node(0).run.empty(); }
    bool HasOperatorAbove(int precedence) const {
        for (int level = 1; level < precedence; ++level)
            if (!m_operators[static_cast<std::size_t>(level - 1)].empty())
                return true;
        return false;
    }

    // Collects the names and operators from `first` up to (not including) `stop`, skipping the
    // insides of the blocks, which lie in the span in left-to-right order. The operator at
    // `excluded` is not collected.
    void Collect(int first, int stop, const std::vector<Block> &blocks, int excluded) {
        for (auto &row : m_names)
            row.clear();
        for (auto &level : m_operators)
            level.clear();
        std::size_t b = 0;
        for (int i = first; i != stop && i != None;) {
            if (b < blocks.size() && i == blocks[b].first) {
                // Only a name that starts in the last three characters can reach beyond the block.
                const int tail = TailStart(blocks[b]);
                ++b;
                if (tail != None)
                    i = tail;
            }
            const char c = node(i).ch;
            if (const int precedence = PrecedenceOf(c)) {
                if (i != excluded)
                    m_operators[static_cast<std::size_t>(precedence - 1)].push_back(i);
            } else if (c == 'a' || c == 'c' || c == 's' || c == 't' || c == 'l') {
                int last = None;
                const int row = NameStartingAt(i, last);
                if (row >= 0)
                    m_names[static_cast<std::size_t>(row)].push_back(NameAt{i, last});
            }
            i = node(i).next;
        }
    }

    void ApplyCollectedFunctions() {
        for (std::size_t row = 0; row < m_names.size(); ++row) {
            for (const NameAt &name : m_names[row]) {
                const long double argument = RunValue(name.last);
                const long double value = WriteOperandText(FunctionValue(row, argument), m_result);
                const int before = node(name.first).prev;
                Unlink(name.first, name.last);
                AppendRun(before, m_result, true, value);
            }
        }
    }

    void ApplyCollectedOperators() {
        for (std::size_t level = 0; level < m_operators.size(); ++level) {
            for (const int op : m_operators[level]) {
                const int before = node(op).prev;
                const long double a = RunValue(before);
                const long double b = RunValue(op);
                Node &left = node(before);
                left.value =
                    WriteOperandText(OperatorValue(static_cast<int>(level) + 1, a, b), left.run);
                left.known = true;
                Unlink(op, op);
            }
        }
    }

    // Takes a parenthesis out of the text; the runs on both sides of it merge.
    void RemoveParenthesis(int i) {
        const int before = node(i).prev;
        Node &paren = node(i);
        Unlink(i, i);
        AppendRun(before, paren.run, paren.known, paren.value);
    }

private:
    struct Node {
        char ch = '\0';
        int prev = None;
        int next = None;
        std::string run;     // the operand characters after ch
        bool known = false;  // run is a result text written by the engine, of the value below
        long double value = 0;
    };

    Node &node(int i) { return m_nodes[static_cast<std::size_t>(i)]; }
    const Node &node(int i) const { return m_nodes[static_cast<std::size_t>(i)]; }

    long double RunValue(int i) const {
        const Node &n = node(i);
        return n.known ? n.value : ParseOperandText(n.run);
    }

    // Appends `text` to the run of node i. The two exchange buffers where that saves a copy, so
    // `text` is left with some buffer and no meaningful content.
    void AppendRun(int i, std::string &text, bool known, long double value) {
        Node &n = node(i);
        if (n.run.empty()) {
            n.run.swap(text);
            n.known = known;
            n.value = value;
        } else if (!text.empty()) {
            // The shorter part is copied into the longer one's buffer, so that a mark in front of
            // a long run ("~(~(~(...") costs a move of the run, not a new buffer each time.
            if (n.run.size() < text.size()) {
                text.insert(0, n.run);
                n.run.swap(text);
            } else {
                n.run += text;
            }
            n.known = false;
        }
        text.clear();
    }

    int AddNode(char c, int last) {
        const int index = static_cast<int>(m_used++);
        if (m_used > m_nodes.size())
            m_nodes.emplace_back();
        Node &n = m_nodes[static_cast<std::size_t>(index)];
        n.ch = c;
        n.prev = last;
        n.next = None;
        n.run.clear();
        n.known = false;
        n.value = 0;
        if (last != None)
            node(last).next = index;
        return index;
    }

    void Unlink(int first, int last) {
        const int before = node(first).prev;
        const int after = node(last).next;
        node(before).next = after;
        if (after != None)
            node(after).prev = before;
    }

    // The fourth character from the end of a block of more than four, else None.
    int TailStart(const Block &block) const {
        int i = block.first;
        for (int k = 0; k < 4; ++k) {
            if (i == block.last)
                return None;
            i = node(i).next;
        }
        i = block.last;
        for (int k = 0; k < 3; ++k)
            i = node(i).prev;
        return i;
    }

    // The table row of the function name that starts at node i, as the search finds it ("sin" and
    // "cos" do not count where an "h" follows), or -1; `last` gets its last letter.
    int NameStartingAt(int i, int &last) const {
        for (std::size_t row = 0; row < FunctionNames.size(); ++row) {
            const std::string_view name = FunctionNames[row];
            int at = i;
            bool match = true;
            for (std::size_t k = 0; k < name.size(); ++k) {
                if (at == None || node(at).ch != name[k] ||
                    (k + 1 < name.size() && !node(at).run.empty())) {
                    match = false;
                    break;
                }
                if (k + 1 < name.size())
                    at = node(at).next;
            }
            if (!match)
                continue;
            if ((name == "sin" || name == "cos") && node(at).run.empty() && node(at).next != None &&
                node(node(at).next).ch == 'h')
                continue;
            last = at;
            return static_cast<int>(row);
        }
        return -1;
    }

    char m_separator = '.';
    std::vector<Node> m_nodes;  // [0] stands before the first character and holds the leading run
    std::size_t m_used = 0;     // the nodes of the current text; those after keep their buffers
    std::string m_result;       // a function's result text on its way into the run before the name
    std::array<std::vector<NameAt>, FunctionNames.size()> m_names;
    std::array<std::vector<int>, Operators.size()> m_operators;
};

// The working memory of one evaluation: kept per thread from one call to the next, so that after
// the first formulas no rewrite allocates. A call made while the thread's workspace is in use (no
// engine function calls another today) gets a fresh one.
struct Workspace {
    FormulaText text;
    std::vector<int> closes;  // the ")" to the right that no group has taken yet, leftmost last
    std::vector<Block>
        blocks;  // remains of reduced groups not yet inside a reduced group, leftmost last
    std::vector<Block> children;
    std::string output;
    bool busy = false;
};

// Beyond this many nodes a formula's workspace is given back rather than kept for the next one.
constexpr std::size_t KeptNodes = 4096;

class WorkspaceLease {
public:
    WorkspaceLease() {
        if (t_workspace.busy) {
            m_own = std::make_unique<Workspace>();
            m_workspace = m_own.get();
        }
        m_workspace->busy = true;
    }
    ~WorkspaceLease() {
        m_workspace->busy = false;
        if (!m_own && m_workspace->text.Capacity() > KeptNodes)
            t_workspace = Workspace();
    }
    WorkspaceLease(const WorkspaceLease &) = delete;
    WorkspaceLease &operator=(const WorkspaceLease &) = delete;
    Workspace &operator*() { return *m_workspace; }
    Workspace *operator->() { return m_workspace; }

private:
    static thread_local Workspace t_workspace;
    std::unique_ptr<Workspace> m_own;
    Workspace *m_workspace = &t_workspace;
};

thread_local Workspace WorkspaceLease::t_workspace;

// Reduces "(" text ")" in the workspace's text.
void Evaluate(Workspace &workspace, const std::string &text) {
    FormulaText &w = workspace.text;
    w.Reset(text, true);
    workspace.closes.clear();
    workspace.blocks.clear();
    for (int i = w.Last(); i != 0;) {
        const int before = w.Prev(i);
        if (w.Char(i) == ')') {
            workspace.closes.push_back(i);
        } else if (w.Char(i) == '(') {
            // Misordered parentheses leave a "(" with no ")" after it; the formula cannot give a
            // number, so it fails here with the text as it stands.
            if (workspace.closes.empty())
                throw ConvertError(w.Text());
            const int close = workspace.closes.back();
            workspace.closes.pop_back();
            workspace.children.clear();
            while (!workspace.blocks.empty() && workspace.blocks.back().first > i &&
                   workspace.blocks.back().first < close) {
                workspace.children.push_back(workspace.blocks.back());
                workspace.blocks.pop_back();
            }
            w.Collect(w.Next(i), close, workspace.children, None);
            w.ApplyCollectedFunctions();
            w.ApplyCollectedOperators();
            const int first = w.Next(i);
            const int last = w.Prev(close);
            w.RemoveParenthesis(i);
            w.RemoveParenthesis(close);
            if (first != close)
                workspace.blocks.push_back(Block{first, last});
        }
        i = before;
    }
}

}  // namespace

std::string EvaluateExpression(const std::string &text) {
    WorkspaceLease workspace;
    Evaluate(*workspace, text);
    return workspace->text.Text();
}

long double ExpressionValue(const std::string &text) {
    WorkspaceLease workspace;
    Evaluate(*workspace, text);
    // A result of operand characters only is read from its run, whose value the engine may know
    // already; anything else is no number, and the conversion of its text fails.
    if (workspace->text.IsOneRun())
        return workspace->text.OneRunValue();
    workspace->text.TextInto(workspace->output);
    return ParseFloatText(TildeToMinus(workspace->output));
}

std::string EvaluateGroup(const std::string &group) {
    WorkspaceLease workspace;
    FormulaText &u = workspace->text;
    u.Reset(group, false);
    // After the first operator the search starts at the second character. An operator standing
    // first is therefore applied only when it is the first one of all, and then its left operand
    // is empty.
    const int excluded = u.StartsWithRun() ? None : u.First();
    u.Collect(u.First(), None, {}, excluded);
    u.ApplyCollectedFunctions();
    if (excluded != None) {
        const int precedence = PrecedenceOf(u.Char(excluded));
        if (precedence != 0 && !u.HasOperatorAbove(precedence))
            throw ConvertError("");
    }
    u.ApplyCollectedOperators();
    const std::string text = u.Text();
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
}

std::string ApplyFunctions(const std::string &group) {
    WorkspaceLease workspace;
    FormulaText &u = workspace->text;
    u.Reset(group, false);
    u.Collect(u.First(), None, {}, None);
    u.ApplyCollectedFunctions();
    return u.Text();
}

std::string ApplyOperator(const std::string &group, std::size_t position, int precedence) {
    if (position >= group.size())
        throw std::out_of_range("operator position beyond the group");
    if (precedence < 1 || precedence > static_cast<int>(Operators.size()))
        throw std::invalid_argument("operator precedence must be 1 to 7");
    const char separator = DecimalSeparator();
    std::size_t begin = position;
    while (begin > 0 && IsOperandChar(group[begin - 1], separator))
        --begin;
    std::size_t end = position + 1;
    while (end < group.size() && IsOperandChar(group[end], separator))
        ++end;
    const std::string_view view(group);
    const long double a = ParseOperandText(view.substr(begin, position - begin));
    const long double b = ParseOperandText(view.substr(position + 1, end - position - 1));
    const OperandText result = MakeOperandText(OperatorValue(precedence, a, b));
    return group.substr(0, begin) + result.text + group.substr(end);
}
