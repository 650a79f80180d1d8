/*
 * Chooses between a reload and the stopped page from two fields, m_bReloaded and m_nRepeatUntil.
 */
#include "platform/control/web_process_recovery.h"

WebProcessRecovery::Action WebProcessRecovery::OnProcessEnded(int64_t nFailedAt) {
  // After a reload that finished at 5 s, a failure at 14 s is a repeat, one at 15 s is not.
  const bool bRepeat = m_bReloaded && (m_nRepeatUntil == 0 || nFailedAt < m_nRepeatUntil);
  if (bRepeat) {
    m_bReloaded = false;
    return Action::kShowStoppedPage;
  }
  m_bReloaded = true;
  m_nRepeatUntil = 0;
  return Action::kReload;
}

void WebProcessRecovery::OnLoadFinished(int64_t nNow) {
  if (m_bReloaded && m_nRepeatUntil == 0) m_nRepeatUntil = nNow + kRepeatWindow;
}
