/*
 * Sorts a caught exception into a kind and a readable text by testing its dynamic type, the first
 * match winning.
 */
#include "edge/caught_error.h"

#include "chart/user_error.h"
#include "edge/cp1251.h"
#include "expr/MyMath.h"
#include "files/errors.h"
#include "plot/graph_build.h"

#include <new>
#include <string>

using namespace Qt::StringLiterals;

Failure FailureOf(const std::exception &error) {
    // what() holds this text as UTF-8, which the Windows-1251 decoding below would garble, so the
    // QString is taken.
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return {FailureKind::User, MessageText(user->text())};
    if (const auto *engine = dynamic_cast<const MathError *>(&error))
        return {FailureKind::Engine, MessageText(engine->message())};
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return {FailureKind::Memory, MessageText(u"Недостаточно памяти"_s)};
    // The std::string selects the MessageText overload that decodes Windows-1251; the returns
    // below differ only in kind.
    const QString text = MessageText(std::string(error.what()));
    if (dynamic_cast<const InOutError *>(&error))
        return {FailureKind::File, text};
    if (dynamic_cast<const NoMemoryError *>(&error))
        return {FailureKind::Memory, text};
    if (dynamic_cast<const GraphError *>(&error))
        return {FailureKind::Build, text};
    return {FailureKind::Other, text};
}
