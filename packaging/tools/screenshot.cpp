// tolvane_screenshot OUT.png: the main window with a few issues, for the
// README and the AppStream metadata. Run it in a real X server so that the
// fonts and the style are those of a desktop:
//   cmake --build build-h7 --target tolvane_screenshot
//   xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= \
//       build-h7/packaging/tolvane_screenshot docs/screenshot.png
#include "app/main_window.h"
#include "core/document/document.h"
#include "core/files/project_document.h"

#include <QApplication>
#include <QTimer>

using namespace tolvane;

namespace {

json::Value link(const QString& target, const QString& note, bool active = true)
{
    return doc::makeLink(target, note, active);
}

Document sampleIssues()
{
    Document d;
    d.push_back(doc::makeIssue(QStringLiteral("비밀번호 재설정 메일 미수신"),
        QStringLiteral("스팸함에도 없음. 메일 서버 로그 확인 필요. 재현: 가입 후 바로 재설정 요청."),
        { link(QStringLiteral("https://mail.example.com/admin/logs"), QStringLiteral("메일 서버 로그")),
            link(QStringLiteral("/home/minji/문서/재설정_재현.txt"), QStringLiteral("재현 절차 메모")) }));
    d.push_back(doc::makeIssue(QStringLiteral("분기 보고서 표 서식 정리"),
        QStringLiteral("열 너비와 숫자 정렬 통일. 지난 분기 양식을 기준으로."),
        { link(QStringLiteral("/home/minji/문서/보고서/2026-3분기.xlsx"), QStringLiteral("초안")),
            link(
                QStringLiteral("/home/minji/문서/보고서/2026-2분기.xlsx"), QStringLiteral("지난 분기 양식"), false) }));
    d.push_back(doc::makeIssue(QStringLiteral("회의실 예약 시스템 시간대 오류"),
        QStringLiteral("해외 지사에서 예약하면 한 시간씩 밀림. 서머타임 처리 의심."),
        { link(QStringLiteral("https://wiki.example.com/rooms/timezone"), QStringLiteral("위키 정리")) }));
    d.push_back(doc::makeIssue(QStringLiteral("신규 입사자 노트북 설정 목록"),
        QStringLiteral("계정, 메신저, VPN, 프린터 드라이버 순서로 안내."),
        { link(QStringLiteral("/home/minji/공유/입사자_안내"), QStringLiteral("안내 폴더")),
            link(QStringLiteral("https://intra.example.com/hello"), QStringLiteral("사내 안내 페이지")) }));
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return 2;
    MainWindow w;
    files::LoadedProject project;
    project.issues = sampleIssues();
    w.findChild<ProjectDocument*>(QStringLiteral("document"))->resetTo(std::move(project), std::nullopt);
    w.show();
    // Row heights follow the shown column widths in a zero-delay timer; give it
    // and the window system a moment before taking the picture.
    bool saved = false;
    QTimer::singleShot(1500, &w, [&] {
        saved = w.grab().save(args.at(1));
        QCoreApplication::quit();
    });
    QApplication::exec();
    return saved ? 0 : 1;
}
