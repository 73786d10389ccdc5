#pragma once
// A receiver for the reader fuzz targets that aborts when a reader hands over its content out of
// order: the file opened first, then one formula, one range, the points, and the end last.

#include "files/graph_files.h"

#include <cstdlib>
#include <string>

class CheckingReceiver final : public GraphReceiver {
public:
    enum class Step { None, Opened, Formula, Range, Ended };

    void fileOpened() override { advance(Step::None, Step::Opened); }
    void formula(const std::string &text) override
    {
        advance(Step::Opened, Step::Formula);
        m_formulaLength = text.size();
    }
    void range(long double, long double, long double) override { advance(Step::Formula, Step::Range); }
    void point(long double, long double) override
    {
        expect(m_step == Step::Range);
        ++m_points;
    }
    void endReached() override { advance(Step::Range, Step::Ended); }

    Step step() const { return m_step; }
    std::size_t formulaLength() const { return m_formulaLength; }
    std::size_t points() const { return m_points; }

    static void expect(bool condition)
    {
        if (!condition)
            std::abort();
    }

private:
    void advance(Step from, Step to)
    {
        expect(m_step == from);
        m_step = to;
    }

    Step m_step = Step::None;
    std::size_t m_formulaLength = 0;
    std::size_t m_points = 0;
};
