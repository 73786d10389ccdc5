#pragma once
// A receiver for the reader fuzz targets that aborts when a reader hands over its content out of
// order: the file opened first, then one formula, one range, the points, and the end last; the most
// points told once, before any point, and never passed. It refuses more points than its room, as
// the open command does, and aborts when anything is handed over after that.

#include "files/graph_files.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

class CheckingReceiver final : public GraphReceiver {
public:
    enum class Step { None, Opened, Formula, Range, Ended };

    explicit CheckingReceiver(std::uint64_t room) : m_room(room) {}

    void fileOpened() override { advance(Step::None, Step::Opened); }
    void formula(const std::string &text) override {
        advance(Step::Opened, Step::Formula);
        m_formulaLength = text.size();
    }
    void range(long double, long double, long double) override {
        advance(Step::Formula, Step::Range);
    }
    void pointsAhead(std::uint64_t most) override {
        expect(!m_refused && !m_pointsTold && m_points == 0);
        m_pointsTold = most;
        m_stepWhenTold = m_step;
        if (most > m_room) {
            m_refused = true;
            throw GraphFileError(GraphFileError::Reason::PointsBeyondMemory, most);
        }
    }
    void point(long double, long double) override {
        expect(!m_refused && m_step == Step::Range && m_pointsTold && m_points < *m_pointsTold);
        ++m_points;
    }
    void endReached() override { advance(Step::Range, Step::Ended); }

    Step step() const { return m_step; }
    std::size_t formulaLength() const { return m_formulaLength; }
    std::size_t points() const { return m_points; }
    std::optional<std::uint64_t> pointsTold() const { return m_pointsTold; }
    Step stepWhenTold() const { return m_stepWhenTold; }
    bool refused() const { return m_refused; }

    static void expect(bool condition) {
        if (!condition)
            std::abort();
    }

private:
    void advance(Step from, Step to) {
        expect(!m_refused && m_step == from);
        m_step = to;
    }

    std::uint64_t m_room;
    Step m_step = Step::None;
    std::size_t m_formulaLength = 0;
    std::size_t m_points = 0;
    std::optional<std::uint64_t> m_pointsTold;
    Step m_stepWhenTold = Step::None;
    bool m_refused = false;
};
