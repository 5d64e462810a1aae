// A Qt Gui class header by its bare name.
#include <QPainter>
