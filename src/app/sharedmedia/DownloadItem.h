#pragma once

// One file of a download batch: what is fetched and where it is meant to go.

#include "app/core/BoardRequests.h"
#include "app/core/DownloadState.h"
#include "app/core/Media.h"

#include <QString>
#include <QUrl>

namespace lc {

struct DownloadItem {
    // The record's identity key: the download's key in every table and notification.
    QString id;
    Media media;
    // An http or https address of the board, as the board encoded it.
    QUrl url;
    // Where it and its redirects may lead: the board.
    BoardHosts hosts;
    // The wanted file: the Downloads folder and the record's file name. When a file of that name is
    // there already, the download is saved under the next free name beside it ("name (1).ext").
    QUrl destinationURL;
    bool isSelected = false;
    double progress = 0;
    DownloadState state;
};

} // namespace lc
