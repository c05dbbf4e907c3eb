import QtQuick
import Tolvan.Ui

// For review pictures: the Contacts section once signed in.
PeopleEditorReview { editor: false }
