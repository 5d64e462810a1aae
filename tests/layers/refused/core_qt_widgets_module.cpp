// A Qt Widgets header by its module path.
#include <QtWidgets/QWidget>
