/*
 * Sorts a start into one road: a lone help or version word first, then option errors, then the
 * kind of paths given.
 */
#include "cli/road.h"

#include <QFileInfo>

namespace peelmark {

RoadChoice ChooseRoad(const QStringList &arguments, bool displayNamed)
{
    RoadChoice choice;
    if (arguments.size() == 1 && (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("--version"))) {
        choice.road = arguments[0] == QLatin1String("--help") ? Road::Help : Road::Version;
        return choice;
    }
    // "--help" beside other arguments arrives here and, standing before "-input", is refused as an
    // unknown option.
    ParsedRunOptions parsed = ParseRunOptions(arguments);
    if (!parsed.error.isEmpty()) {
        choice.road = Road::Usage;
        choice.error = parsed.error;
        return choice;
    }
    choice.options = parsed.options;
    choice.paths = SplitArgumentLine(arguments);
    // Validity comes first, so the folder test only sees the input of a valid pair.
    if (!choice.paths.isValid())
        choice.road = Road::Window;
    else if (QFileInfo(choice.paths.input).isDir())
        choice.road = Road::Folder;
    else
        choice.road = displayNamed ? Road::Window : Road::SingleFile;
    return choice;
}

} // namespace peelmark
