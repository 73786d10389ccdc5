#pragma once
// The window with a probe in its event processing, which runs once per point inside a build: a test
// looks at the window at every point, where it processes its events.

#include "window/frm_graph.h"

#include <functional>

class ProbedGraph final : public TfrmGraph {
public:
    std::function<void(ProbedGraph &)> probe;
    int rounds = 0;

    void processEvents() override {
        ++rounds;
        if (probe)
            probe(*this);
        TfrmGraph::processEvents();
    }
};
