#include "plot/chart_widget.h"
