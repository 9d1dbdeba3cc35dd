// The keyring tests run inside one application object on Qt's offscreen
// platform. With --in-private-keyring they first start themselves again
// inside a private D-Bus session with a keyring of its own
// (in-private-keyring.sh), so that ctest names this program alone.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--in-private-keyring") == 0 &&
        qEnvironmentVariableIsEmpty("ZYN_KEYRING_SESSION")) {
        std::vector<char*> args{const_cast<char*>("bash"), const_cast<char*>(ZYN_KEYRING_SCRIPT),
                                argv[0]};
        for (int i = 2; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("bash", args.data());
        std::perror("bash");
        return 127;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
