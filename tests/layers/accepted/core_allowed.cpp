// What the core may include.
#include "core/document/json_value.h"
#include "thing.moc"
#include <QString>
#include <QtCore/QObject>
#include <vector>
