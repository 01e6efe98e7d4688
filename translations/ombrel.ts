<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>AddrBar</name>
    <message>
        <source>RootDir</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppActions</name>
    <message>
        <source>Need to relogin! Maybe this is due to </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CompletedDLTaskView</name>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No finished downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop has nothing to open this file with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop has nothing to show this folder with</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DirListStore</name>
    <message>
        <source>get dirlist error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DiskOperationDialog</name>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm to delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel Share?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceling share will delete this share link and prevent people visit file from this link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore current file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove download?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the paused download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and its partly downloaded file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Ombrel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads are running. They stop now and go on by themselves the next time Ombrel starts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logout now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files already there</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the running download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the queued download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the failed download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log out</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DownloadViewPage</name>
    <message>
        <source>Transmission</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DownloadingTaskView</name>
    <message>
        <source>download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>queued</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No downloads</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileOperationStoreWorker</name>
    <message>
        <source>Rename file error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete file error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation success, but Nimbrel server may take some time to response. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please refresh manually if view not change.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSavePathDialog</name>
    <message>
        <source>Select save path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GridItemContent</name>
    <message>
        <source>This folder could not be listed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This list could not be loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The trash is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No files of this kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 file shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> files shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, loading more…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, more as you scroll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service did not answer in time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IconButton</name>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show or hide the side bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImagePreviewView</name>
    <message>
        <source>From</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ListItemContent</name>
    <message>
        <source>Dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder could not be listed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This list could not be loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The trash is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No files of this kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 file shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> files shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, loading more…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, more as you scroll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service did not answer in time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ListStatus</name>
    <message>
        <source>This list could not be loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainViewPage</name>
    <message>
        <source>Ombrel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmission</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close search mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>running task</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>share public</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>share private</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share selected publicly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share selected privately</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show as list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show as grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>queued</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listing the folders to download (folders listed: %1, files added: %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainViewSidebar</name>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud Storage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trash</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Page</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PullToRefresh</name>
    <message>
        <source>Release to refresh...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pull to refresh...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchItemContent</name>
    <message>
        <source>Dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service did not answer in time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The search could not be done</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchStore</name>
    <message>
        <source>Search error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask every time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always save to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no folder chosen)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads at once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed limit (KB/s, 0 for none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connections per download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection count applies to downloads started from now on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browsing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait for a folder listing or a search to start (seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A big folder may take the service a while; after this long without an answer, the list says so and offers Retry.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShareLinkView</name>
    <message>
        <source>password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>share link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyed!!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShareRecordView</name>
    <message>
        <source>Copyed!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No shares yet</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransferRow</name>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Queued</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide the files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move to top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the server</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VaskDownloadDelegate</name>
    <message>
        <source>Nothing left to resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server refused (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t write to the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a valid file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t write the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VaskFolderDownloadPlanner</name>
    <message>
        <source>1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be written to; nothing was downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads cannot be started now; nothing was downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; could not be listed, so the download of its folder stopped. %2 added to the downloads before stay there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 added to the downloads.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already there skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not replaced, as the trash could not take them: %1 (first: &quot;%2&quot;).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 entry with a name that cannot be saved here skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 entries with names that cannot be saved here skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; could not be made here and was skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder download stopped. %1 added to the downloads before stay there.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VaskLogin</name>
    <message>
        <source>The login keeps restarting without a captcha to answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Http time out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No http header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid http code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid http code to int.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Http code [%1] error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No http reply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t get yunData values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parse json error [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t get qzstoken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>parse json error [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t read the error code from the login response</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code [%1], msg [%2]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code = %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t read the codestring from the response [%1 bytes]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try to login error code = %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t get http header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get http status code error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t get http status code!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong http status code [%1]</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Ombrel already runs; its window was brought to the front.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ombrel already runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ombrel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login aborted!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>captcha</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrong captcha. Please type the characters of the new picture.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOGIN FAILURE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
