#pragma once
// The Input tabs' example-data box (defined with the other boxes in
// Fluxa_dialogs.cpp). GUI thread only.

class QString;
class QWidget;

// Shows the archive's address and a button that opens it in the desktop
// browser; nothing is fetched or run here. Only web addresses (http, https)
// are opened; any other is reported on the console.
void downloadExampleData(QWidget* tab, const QString& url);
