/** Every build-time setting the pages use (read from settings.json at build time). */
export interface KivoroSettings {
  applicationIdentifier: string;
  backendUrl: string;
  publishableKey: string;
  relayHost: string;
  relayApiKey: string;
  stunHost: string;
  updateEndpoint: string;
  updatePublicKey: string;
  inviteLinkPrefix: string;
  webFontHost: string;
}
